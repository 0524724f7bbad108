// What a screen reader hears from MainWindow on Windows, asked the way it asks: through
// AccessibleObjectFromWindow on each control's window. The names and descriptions are shell/'s,
// the same as on Linux; what the controls show and their roles stay the system's.
#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <memory>
#include <string>

#include "app/win32/controls.h"
#include "app/win32/main_window.h"
#include "platform/codepage.h"

namespace pagewick::win32 {
namespace {

std::wstring Wide(const Text& gbk) {
  const std::u16string units = platform::ToUtf16(platform::kAnsiCodePage, gbk.view());
  return std::wstring(units.begin(), units.end());
}

std::string Utf8(const std::wstring& wide) {
  return platform::FromUtf16(platform::kUtf8CodePage, std::u16string(wide.begin(), wide.end()));
}

struct Heard {
  std::wstring name, description, value;
  long role = 0;
};

// The client object of a window, as AccessibleObjectFromWindow gives it, and what it says.
Heard Ask(HWND window) {
  Heard heard;
  IAccessible* accessible = nullptr;
  EXPECT_EQ(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                       reinterpret_cast<void**>(&accessible)),
            S_OK);
  if (accessible == nullptr) return heard;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  using Getter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);
  auto take = [&](Getter get, std::wstring& into) {
    BSTR text = nullptr;
    if (SUCCEEDED((accessible->*get)(self, &text)) && text != nullptr) {
      into.assign(text, SysStringLen(text));
    }
    SysFreeString(text);
  };
  take(&IAccessible::get_accName, heard.name);
  take(&IAccessible::get_accDescription, heard.description);
  take(&IAccessible::get_accValue, heard.value);
  VARIANT role;
  VariantInit(&role);
  if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4) heard.role = role.lVal;
  VariantClear(&role);
  accessible->Release();
  return heard;
}

// The role the system's own object for the window gives, without the program's answer.
long SystemRole(HWND window) {
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible,
                                       reinterpret_cast<void**>(&standard)))) {
    return -1;
  }
  VARIANT self, role;
  VariantInit(&self);
  VariantInit(&role);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  long answer = -1;
  if (SUCCEEDED(standard->get_accRole(self, &role)) && role.vt == VT_I4) answer = role.lVal;
  standard->Release();
  return answer;
}

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    window_ = std::make_unique<MainWindow>(ButtonHandlers{});
    ASSERT_TRUE(window_->Create(GetModuleHandleA(nullptr)));
  }
  void TearDown() override {
    window_.reset();
    CoUninitialize();
  }
  std::unique_ptr<MainWindow> window_;
};

TEST_F(AccessibilityTest, EachControlIsNamedAndDescribedAsOnEveryToolkit) {
  for (int i = 0; i < kControlCount; ++i) {
    const Control& control = Controls()[i];
    SCOPED_TRACE(control.name);
    HWND window = window_->control(ControlId(i));
    const Heard heard = Ask(window);
    // Role, value and the rest stay the system's.
    EXPECT_EQ(heard.role, SystemRole(window));
    EXPECT_EQ(Utf8(heard.name), Utf8(Wide(control.spoken.name)));
    EXPECT_EQ(Utf8(heard.description), Utf8(Wide(control.spoken.description)));
    if (control.isButton) {
      // The name holds what the button shows.
      EXPECT_NE(heard.name.find(Wide(control.caption)), std::wstring::npos);
    } else {
      // Book is named besides the placeholder it holds, which stays its value.
      EXPECT_FALSE(heard.name.empty());
      EXPECT_NE(heard.name, Wide(Placeholder()));
      EXPECT_EQ(Utf8(heard.value), Utf8(Wide(Placeholder())));
    }
    // On screen the control shows its caption as before.
    char shown[64] = {};
    GetWindowTextA(window, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), std::string(control.caption.view()));
  }
}

TEST_F(AccessibilityTest, TheTwoButtonsOfOneSiteSoundDifferent) {
  const Heard table = Ask(window_->control(kBxwxId));
  const Heard form = Ask(window_->control(kBxwx1Id));
  EXPECT_NE(table.name, form.name);
  EXPECT_NE(table.description, form.description);
}

TEST_F(AccessibilityTest, TheWindowKeepsItsCaptionAsNameAndTellsWhatItDoes) {
  const Heard heard = Ask(window_->handle());
  EXPECT_EQ(Utf8(heard.name), "Pagewick");
  EXPECT_EQ(Utf8(heard.description), Utf8(Wide(WindowDescription())));
}

}  // namespace
}  // namespace pagewick::win32
