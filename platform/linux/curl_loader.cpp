// libcurl loaded on its first call rather than with the program: the libcurl calls the internet
// half makes are defined here, and the first of them opens libcurl.so.4 (and the two dozen
// libraries of TLS, Kerberos, LDAP and SSH behind it) with dlopen and finds every function.
// Until then the program starts, shows its window and idles without them: loading and
// relocating them cost more processor time and resident memory than the window itself.
//
// Where libcurl cannot be loaded or lacks a function, every call fails the way libcurl reports
// a failure of its own (a null handle, CURLE_FAILED_INIT, CURLM_INTERNAL_ERROR and so on), so
// the internet half sees an ordinary error. The calls that take a variable argument pass it on
// as the type its option number says, as libcurl reads it.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

struct Curl {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_pause) easy_pause = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_setopt) multi_setopt = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_cleanup) share_cleanup = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// All of libcurl's functions, or none of them. Loaded once, by whichever thread calls first; the
// library stays loaded to the end of the program.
const Curl& Library() {
  static const Curl curl = [] {
    Curl found;
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return Curl();
    const bool all = Find(library, "curl_global_init", found.global_init) &&
                     Find(library, "curl_free", found.free) &&
                     Find(library, "curl_easy_init", found.easy_init) &&
                     Find(library, "curl_easy_cleanup", found.easy_cleanup) &&
                     Find(library, "curl_easy_setopt", found.easy_setopt) &&
                     Find(library, "curl_easy_getinfo", found.easy_getinfo) &&
                     Find(library, "curl_easy_pause", found.easy_pause) &&
                     Find(library, "curl_multi_init", found.multi_init) &&
                     Find(library, "curl_multi_cleanup", found.multi_cleanup) &&
                     Find(library, "curl_multi_setopt", found.multi_setopt) &&
                     Find(library, "curl_multi_add_handle", found.multi_add_handle) &&
                     Find(library, "curl_multi_remove_handle", found.multi_remove_handle) &&
                     Find(library, "curl_multi_perform", found.multi_perform) &&
                     Find(library, "curl_multi_poll", found.multi_poll) &&
                     Find(library, "curl_multi_info_read", found.multi_info_read) &&
                     Find(library, "curl_share_init", found.share_init) &&
                     Find(library, "curl_share_cleanup", found.share_cleanup) &&
                     Find(library, "curl_share_setopt", found.share_setopt) &&
                     Find(library, "curl_url", found.url) &&
                     Find(library, "curl_url_cleanup", found.url_cleanup) &&
                     Find(library, "curl_url_get", found.url_get) &&
                     Find(library, "curl_url_set", found.url_set) &&
                     Find(library, "curl_slist_append", found.slist_append) &&
                     Find(library, "curl_slist_free_all", found.slist_free_all);
    return all ? found : Curl();
  }();
  return curl;
}

// An option's argument, read as the type its number gives (the ranges of curl.h).
template <typename Call>
auto WithOptionArgument(long option, va_list arguments, Call call) {
  if (option < CURLOPTTYPE_OBJECTPOINT) return call(va_arg(arguments, long));
  if (option < CURLOPTTYPE_FUNCTIONPOINT) return call(va_arg(arguments, void*));
  if (option < CURLOPTTYPE_OFF_T) return call(va_arg(arguments, void (*)()));
  if (option < CURLOPTTYPE_BLOB) return call(va_arg(arguments, curl_off_t));
  return call(va_arg(arguments, void*));
}

template <typename Function>
struct FirstParameter;
template <typename Result, typename First, typename... Rest>
struct FirstParameter<Result (*)(First, Rest...)> {
  using Type = First;
};

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const auto f = Library().global_init;
  return f ? f(flags) : CURLE_FAILED_INIT;
}

void curl_free(void* p) {
  if (const auto f = Library().free) f(p);
}

CURL* curl_easy_init() {
  const auto f = Library().easy_init;
  return f ? f() : nullptr;
}

void curl_easy_cleanup(CURL* easy) {
  if (const auto f = Library().easy_cleanup) f(easy);
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
  const auto f = Library().easy_setopt;
  if (f == nullptr) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, option);
  const CURLcode code =
      WithOptionArgument(option, arguments, [&](auto value) { return f(easy, option, value); });
  va_end(arguments);
  return code;
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
  const auto f = Library().easy_getinfo;
  if (f == nullptr) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, info);
  void* result = va_arg(arguments, void*);  // every kind of information is written through one
  va_end(arguments);
  return f(easy, info, result);
}

CURLcode curl_easy_pause(CURL* easy, int bitmask) {
  const auto f = Library().easy_pause;
  return f ? f(easy, bitmask) : CURLE_FAILED_INIT;
}

CURLM* curl_multi_init() {
  const auto f = Library().multi_init;
  return f ? f() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  const auto f = Library().multi_cleanup;
  return f ? f(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  const auto f = Library().multi_setopt;
  if (f == nullptr) return CURLM_INTERNAL_ERROR;
  va_list arguments;
  va_start(arguments, option);
  const CURLMcode code =
      WithOptionArgument(option, arguments, [&](auto value) { return f(multi, option, value); });
  va_end(arguments);
  return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  const auto f = Library().multi_add_handle;
  return f ? f(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  const auto f = Library().multi_remove_handle;
  return f ? f(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  const auto f = Library().multi_perform;
  return f ? f(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int extraCount,
                          int timeoutMs, int* ready) {
  const auto f = Library().multi_poll;
  return f ? f(multi, extra, extraCount, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  const auto f = Library().multi_info_read;
  return f ? f(multi, left) : nullptr;
}

CURLSH* curl_share_init() {
  const auto f = Library().share_init;
  return f ? f() : nullptr;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
  const auto f = Library().share_cleanup;
  return f ? f(share) : CURLSHE_INVALID;
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  const auto f = Library().share_setopt;
  if (f == nullptr) return CURLSHE_INVALID;
  va_list arguments;
  va_start(arguments, option);
  CURLSHcode code;
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
      code = f(share, option, va_arg(arguments, int));  // a curl_lock_data
      break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
      code = f(share, option, va_arg(arguments, void (*)()));
      break;
    default:
      code = f(share, option, va_arg(arguments, void*));
      break;
  }
  va_end(arguments);
  return code;
}

CURLU* curl_url() {
  const auto f = Library().url;
  return f ? f() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  if (const auto f = Library().url_cleanup) f(url);
}

// The handle is const in newer headers only.
CURLUcode curl_url_get(FirstParameter<decltype(&curl_url_get)>::Type url, CURLUPart part,
                       char** text, unsigned int flags) {
  const auto f = Library().url_get;
  return f ? f(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  const auto f = Library().url_set;
  return f ? f(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  const auto f = Library().slist_append;
  return f ? f(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  if (const auto f = Library().slist_free_all) f(list);
}

}  // extern "C"
