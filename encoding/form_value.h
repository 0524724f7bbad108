// Form encoding: a GBK value percent-encoded as a browser submits a GBK form, for site B's
// search address and its posted form.
//
// A blank becomes "+", letters, digits and "-_.*" stay as they are, every other byte becomes
// %XX with capital hexadecimal digits (a GBK character's two bytes each):
//   EncodeFormValue("a b&c") == "a+b%26c",  EncodeFormValue("小") == "%D0%A1"
#pragma once

#include "text/text.h"

namespace pagewick {

Text EncodeFormValue(const Text& value);

}  // namespace pagewick
