#!/usr/bin/env bash
# The program's downloads and clicks against a real web server: nginx from Debian (installed
# when missing), started on 127.0.0.1 with a configuration of its own in a temporary folder
# (gzip on, keep-alive on, limit_rate to stand in for a slow link) and stopped at the end.
#
#   bash bench/nginx_vs_curl.sh            # RUNS=5 RATE=4m SIZE_MIB=8 by default
#
# 1. Download of a compressible GBK text of SIZE_MIB MiB at RATE bytes per second per
#    connection: DownloadToFile (a process of its own, click_client) beside `curl --compressed`
#    and plain curl, each run RUNS times in turn; the median wall time of each, and the ratio
#    to `curl --compressed`. The program saves durably (the file flushed before it takes the
#    book's name): `curl --compressed` followed by `sync FILE` is the like for like. Every saved
#    file is compared with the original.
# 2. Connections of one click on each button (feiku, bxwx, bxwx1) answered Yes, counted from
#    nginx's $connection and $connection_requests in its access log. The pages are the demo
#    sites' answers, saved as static files; the form's post is answered with a 303 to its page.
#    Counted twice: with nginx's default `keepalive_disable msie6`, which closes the connection
#    after a POST from an MSIE 6 user agent (the program's), and with `keepalive_disable none`.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
rate=${RATE:-4m}
size_mib=${SIZE_MIB:-8}

if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
  echo "installing nginx"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends nginx >/dev/null
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

cmake --preset bench >/dev/null
cmake --build --preset bench -j 2 --target click_client pagewick-demo-sites >/dev/null
client=$PWD/build/bench/bench/click_client
demo=$PWD/build/bench/demo/pagewick-demo-sites

work=$(mktemp -d /tmp/pagewick-nginx.XXXXXX)
chmod 755 "$work" # nginx workers run as another user when started by root
demo_pid=""
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  sleep 0.2
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }

# --- the site: the demo sites' pages as static files, and the book ---
www=$work/www
mkdir -p "$www/s" "$www/Txt" "$www/down" "$www/binfo" "$www/modules/article"
"$demo" 0 >"$work/demo.out" &
demo_pid=$!
for _ in $(seq 100); do grep -q "demo sites on" "$work/demo.out" 2>/dev/null && break; sleep 0.05; done
demo_host=$(sed -n 's|demo sites on http://||p' "$work/demo.out")
port=$(free_port)
host=127.0.0.1:$port
name=长河万里
book_id=1004
key_utf8=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$name")
key_gbk=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote_plus(sys.argv[1].encode("gbk")))' "$name")
curl -sf "http://$demo_host/s/?SearchKey=$key_utf8&c=1" -o "$www/a_search.html"
curl -sf "http://$demo_host/modules/article/searchh.php?searchtype=articlename&searchkey=$key_gbk" \
  -o "$www/b_table.html"
curl -sf "http://$demo_host/modules/article/searchh.php" \
  --data-binary "searchkey=$key_gbk&searchtype=articlename&submit=%CB%D1+%CB%F7" -o "$www/b_form.html"
curl -sf "http://$demo_host/binfo/$book_id.htm" -o "$www/binfo/$book_id.htm"
kill "$demo_pid"
wait "$demo_pid" 2>/dev/null || true
demo_pid=""
LC_ALL=C sed -i "s|$demo_host|$host|g" "$www"/*.html "$www/binfo/$book_id.htm"

# A novel-like GBK text: words of one to four characters, both drawn with Zipf-like
# frequencies, in sentences and paragraphs. gzip shrinks it to about 40 %, as real novels.
python3 - "$size_mib" "$www/book.txt" <<'EOF'
import random, sys
size = int(sys.argv[1]) << 20
random.seed(17)
chars = [bytes([lead, trail]) for lead in range(0xB0, 0xD8) for trail in range(0xA1, 0xFF)]
chars = chars[:3755]
char_weights = [1.0 / (i + 1) for i in range(len(chars))]
words = [b"".join(random.choices(chars, char_weights, k=random.choice((1, 2, 2, 2, 3, 4))))
         for _ in range(8000)]
weights = [1.0 / (i + 1) ** 1.1 for i in range(len(words))]
comma, stop = "，".encode("gbk"), "。".encode("gbk")
out = bytearray()
while len(out) < size:
    out += b"    "
    for _ in range(random.randint(2, 8)):
        for _ in range(random.randint(2, 5)):
            out += b"".join(random.choices(words, weights, k=random.randint(2, 6)))
            out += comma
        out[-2:] = stop
    out += b"\r\n"
open(sys.argv[2], "wb").write(bytes(out[:size - size % 2]))
EOF
cp "$www/book.txt" "$www/Txt/${book_id}_full.txt"
cp "$www/book.txt" "$www/down/$book_id.txt"
gzip_size=$(gzip -1 -c "$www/book.txt" | wc -c)

# --- nginx ---
mkdir -p "$work/temp"
cat >"$work/nginx.conf" <<EOF
daemon on;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  log_format counted '\$connection \$connection_requests "\$request" \$status \$bytes_sent';
  access_log $work/access.log counted;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  sendfile on;
  keepalive_timeout 65;
  gzip on;
  gzip_types text/plain;
  limit_rate $rate;
  keepalive_disable KEEPALIVE_DISABLE;
  server {
    listen $host;
    root $www;
    location /s/ { default_type text/html; try_files /a_search.html =404; }
    location = /modules/article/searchh.php {
      if (\$request_method = POST) { return 303 /b_form.html; }
      try_files /b_table.html =404;
    }
  }
}
EOF
sed -i 's/KEEPALIVE_DISABLE/msie6/' "$work/nginx.conf"
"$nginx_bin" -p "$work" -c "$work/nginx.conf"
for _ in $(seq 100); do [ -s "$work/nginx.pid" ] && break; sleep 0.05; done

echo "== nginx $("$nginx_bin" -v 2>&1 | sed 's|.*/||') on $host: gzip on, keep-alive on, limit_rate $rate"
echo "   book: $(stat -c %s "$www/book.txt") bytes of GBK text, $gzip_size bytes gzipped (level 1)"
echo "   load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo

# --- 1. download ---
url="http://$host/Txt/${book_id}_full.txt"
declare -A times
tools=(pagewick "curl --compressed" "curl --compressed + sync FILE" curl)
run_tool() {
  local out=$work/out.txt
  rm -f "$out"
  case $1 in
    pagewick) "$client" download "$url" "$out" ;;
    "curl --compressed") curl -sf --compressed "$url" -o "$out" ;;
    "curl --compressed + sync FILE") curl -sf --compressed "$url" -o "$out" && sync "$out" ;;
    curl) curl -sf "$url" -o "$out" ;;
  esac
  cmp -s "$out" "$www/book.txt" || { echo "  $1: saved file differs" >&2; return 1; }
}
for tool in "${tools[@]}"; do times[$tool]=""; done
for _ in $(seq "$runs"); do
  for tool in "${tools[@]}"; do
    start=$(date +%s%N)
    run_tool "$tool"
    end=$(date +%s%N)
    times[$tool]+="$(seconds "$start" "$end") "
  done
done
echo "== download of the book, median of $runs (seconds; every run listed)"
reference=$(echo "${times["curl --compressed"]}" | tr ' ' '\n' | grep . | median)
for tool in "${tools[@]}"; do
  m=$(echo "${times[$tool]}" | tr ' ' '\n' | grep . | median)
  printf "  %-30s %7.3f  (x%.2f of curl --compressed)   [%s]\n" "$tool" "$m" \
    "$(awk -v a="$m" -v b="$reference" 'BEGIN { print a / b }')" "${times[$tool]% }"
done
echo

# --- 2. connections per click ---
count_click() { # button setting
  local rundir=$work/run-$1-$2 before messages lines connections requests saved
  mkdir -p "$rundir"
  before=$(wc -l <"$work/access.log")
  messages=$("$client" click "$1" "$host" "$name" "$rundir" | tr '\n' ' ')
  sleep 0.3 # nginx writes its log line when the answer is sent
  lines=$(tail -n +"$((before + 1))" "$work/access.log")
  connections=$(echo "$lines" | awk '{ print $1 }' | sort -u | wc -l)
  requests=$(echo "$lines" | grep -c .)
  saved=$(find "$rundir" -name '*.txt' -exec cmp -s {} "$www/book.txt" \; -print | wc -l)
  printf "  %-6s %d connection(s) for %d request(s); book saved intact: %s\n" "$1" \
    "$connections" "$requests" "$([ "$saved" -eq 1 ] && echo yes || echo NO)"
  echo "$lines" | sed 's/^/           /'
  echo "         messages: $messages"
}
for setting in msie6 none; do
  sed -i "s/keepalive_disable [a-z0-9]*;/keepalive_disable $setting;/" "$work/nginx.conf"
  "$nginx_bin" -p "$work" -c "$work/nginx.conf" -s reload 2>/dev/null
  sleep 0.5
  echo "== connections of one click, answered Yes, with keepalive_disable $setting"
  for button in feiku bxwx bxwx1; do count_click "$button" "$setting"; done
done
