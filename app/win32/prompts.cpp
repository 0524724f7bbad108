#include "app/win32/prompts.h"

#include <windows.h>

#include "shell/window_desk.h"

namespace pagewick::win32 {

uint32_t MessageBoxStyle(int32_t flags) {
  auto style = static_cast<uint32_t>(flags);
  if ((style & MB_SYSTEMMODAL) == 0) style |= MB_TASKMODAL;
  return style;
}

// A box closed without a button: the system greys out the close box and ignores Escape on a
// box without Cancel (Yes/No, Abort/Retry/Ignore), gives IDOK (0) for Escape on an OK box, and
// reports Escape or the close box as IDCANCEL on a box with Cancel, the same as pressing it.
int32_t MessageResult(int systemAnswer) {
  return systemAnswer >= IDOK && systemAnswer <= IDNO ? systemAnswer - 1 : 0;
}

int32_t ShowMessage(const Text& message, int32_t flags, const std::optional<Text>& title) {
  const Text& caption = title ? *title : DefaultMessageTitle();
  return MessageResult(
      MessageBoxA(nullptr, message.c_str(), caption.c_str(), MessageBoxStyle(flags)));
}

}  // namespace pagewick::win32
