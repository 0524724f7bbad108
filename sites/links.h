// The address of a page that a site links to, built from the site's host and the link as it
// stands in the page.
#pragma once

#include "text/text.h"

namespace pagewick {

// An absolute link ("http://" or "https://", any letter case) is the address as it stands; a
// link from the site's root ("/...") and the empty link follow "http://" + host unchanged; any
// other link is relative to the root and is joined to the host with one "/".
//   LinkAddress("h", "/b/1.htm") == "http://h/b/1.htm"
//   LinkAddress("h", "b/1.htm") == "http://h/b/1.htm"
//   LinkAddress("h", "https://x/b/1.htm") == "https://x/b/1.htm"
Text LinkAddress(const Text& host, const Text& link);

}  // namespace pagewick
