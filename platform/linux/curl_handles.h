// The owning handles of the libcurl half: each frees what it holds with curl's own call when it
// goes, so no path can leak one.
//   EasyHandle easy(curl_easy_init());  // curl_easy_cleanup when easy goes
#pragma once

#include <curl/curl.h>

#include <memory>

namespace pagewick::platform {

template <auto Free>
struct CurlFree {
  template <typename Handle>
  void operator()(Handle* handle) const {
    Free(handle);
  }
};

using EasyHandle = std::unique_ptr<CURL, CurlFree<curl_easy_cleanup>>;
using MultiHandle = std::unique_ptr<CURLM, CurlFree<curl_multi_cleanup>>;
using ShareHandle = std::unique_ptr<CURLSH, CurlFree<curl_share_cleanup>>;
using UrlHandle = std::unique_ptr<CURLU, CurlFree<curl_url_cleanup>>;
using Slist = std::unique_ptr<curl_slist, CurlFree<curl_slist_free_all>>;

}  // namespace pagewick::platform
