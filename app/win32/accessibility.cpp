/*
 * Gives each window a screen-reader name and description by subclassing it. Speak stores a heap
 * SpokenWindow under a window property and swaps in SpokenProcedure. That procedure answers
 * WM_GETOBJECT for the client object with a SpokenAccessible that wraps the system's standard
 * accessible object, overriding only the name and description of the window itself and forwarding
 * every other IAccessible and IDispatch call. On WM_NCDESTROY the procedure puts the previous
 * procedure back, drops the property and frees the SpokenWindow. GiveSpokenNames must run once the
 * controls exist, and a window that already speaks is left as it is.
 */
#include "app/win32/accessibility.h"

#include <oleacc.h>

#include <string>

#include "platform/codepage.h"
#include "platform/windows/system_function.h"

namespace pagewick::win32 {
namespace {

// Resolved through platform::SystemFunction on the first client-object question (see the statics
// of AnswerGetObject).
constexpr char kOleAcc[] = "oleacc.dll";
// Property under which each window's SpokenWindow pointer is stored; SpokenOf reads it, and its
// presence is what makes Speak skip a window that is already done.
constexpr char kSpokenProperty[] = "PagewickSpoken";

using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);

// Converts a table text from the ANSI code page to UTF-16; the wstring is built unit by unit,
// which holds where wchar_t is 16 bits, as on Windows.
std::wstring Wide(const Text& gbk) {
  const std::u16string units = platform::ToUtf16(platform::kAnsiCodePage, gbk.view());
  return std::wstring(units.begin(), units.end());
}

// What one window says, and the window procedure it had before.
struct SpokenWindow {
  // The procedure that SetWindowLongPtr replaced; every message that SpokenProcedure does not
  // answer goes on to it, and it is put back on WM_NCDESTROY.
  WNDPROC previous = nullptr;
  // Whether the window was Unicode when subclassed; it picks the W or A forms used to install, to
  // restore and to call the previous procedure.
  bool unicode = false;
  std::wstring name;  // empty: the standard object's own name
  std::wstring description;
};

// True only for a child VARIANT naming the window's own object (VT_I4 holding CHILDID_SELF);
// questions about any child id go to the standard object.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The standard accessible object with the table's name and description; every other question
// goes to the standard object.
class SpokenAccessible final : public IAccessible {
 public:
  // Takes over the caller's reference to standard (released in the destructor) and copies the
  // texts, so a client holding the wrapper does not depend on the SpokenWindow, which is freed at
  // WM_NCDESTROY.
  SpokenAccessible(IAccessible* standard, const SpokenWindow& spoken)
      : standard_(standard), name_(spoken.name), description_(spoken.description) {}
  SpokenAccessible(const SpokenAccessible&) = delete;
  SpokenAccessible& operator=(const SpokenAccessible&) = delete;

  // IUnknown. Only the accessible interfaces are ours; the window and child enumeration
  // interfaces that screen readers also ask for are the standard object's.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    // *out is cleared before any failure, so a caller never sees a stale pointer.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) ||
        IsEqualIID(id, IID_IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // These two are handed to the standard object, so the interface a client gets back is that
    // object's and not this wrapper.
    if (IsEqualIID(id, IID_IOleWindow) || IsEqualIID(id, IID_IEnumVARIANT)) {
      return standard_->QueryInterface(id, out);
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    // The last Release deletes the object; the value returned afterwards comes from the local
    // copy, not the freed member.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(id, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* wrongArgument) override {
    return standard_->Invoke(member, id, locale, flags, parameters, result, exception,
                             wrongArgument);
  }

  // IAccessible: the name and the description of the window itself are the table's.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // An empty table text falls through to the standard object's own answer; GiveSpokenNames
    // relies on this for the window's name.
    if (IsSelf(child) && !name_.empty()) return Answer(name_, name);
    return standard_->get_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (IsSelf(child) && !description_.empty()) return Answer(description_, description);
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** dispatch) override {
    return standard_->get_accChild(child, dispatch);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return standard_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return standard_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
    return standard_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // Private, so only Release can end the object; drops the one reference to the standard object
  // that was taken over in the constructor.
  ~SpokenAccessible() { standard_->Release(); }

  // Returns a fresh BSTR of exactly text's length, owned and freed by the COM caller;
  // E_OUTOFMEMORY when the allocation fails.
  static HRESULT Answer(const std::wstring& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  // Starts at 1: the reference of the code that made the object, which AnswerGetObject releases
  // once LresultFromObject holds its own.
  LONG references_ = 1;
  IAccessible* standard_;  // owned: one reference
  std::wstring name_;
  std::wstring description_;
};

// nullptr for a window Speak never took, or for one past its WM_NCDESTROY cleanup.
SpokenWindow* SpokenOf(HWND window) {
  return static_cast<SpokenWindow*>(GetPropA(window, kSpokenProperty));
}

// The client object the table speaks for, as WM_GETOBJECT's answer; 0 when the standard object
// cannot be made (the window then answers as it always would).
LRESULT AnswerGetObject(HWND window, WPARAM flags, const SpokenWindow& spoken) {
  // Function-local statics: the lookups and the COM start each happen once, on the first
  // client-object question, and their results are kept for the rest of the run.
  static const auto createStandard =
      platform::SystemFunction<CreateStdAccessibleObjectFn>(kOleAcc, "CreateStdAccessibleObject");
  static const auto lresultFromObject =
      platform::SystemFunction<LresultFromObjectFn>(kOleAcc, "LresultFromObject");
  // The answer is a marshalled COM reference, made on the window's own thread: that thread
  // enters a single-threaded apartment once (as the download does) and stays in it.
  static const bool comReady = SUCCEEDED(CoInitialize(nullptr));
  // When COM cannot start, 0 lets the message go on to the window's own procedure.
  if (!comReady) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(createStandard(window, OBJID_CLIENT, IID_IAccessible,
                            reinterpret_cast<void**>(&standard))) ||
      standard == nullptr) {
    return 0;
  }
  auto* accessible = new SpokenAccessible(standard, spoken);
  // LresultFromObject takes its own reference for the marshalled answer; a negative result is an
  // error HRESULT.
  const LRESULT answer = lresultFromObject(IID_IAccessible, flags, accessible);
  accessible->Release();  // the answer holds its own reference
  // Only a positive LRESULT is an answer; an error becomes 0, so SpokenProcedure hands
  // WM_GETOBJECT on as usual.
  return answer > 0 ? answer : 0;
}

// Every message of a spoken window comes here first; only WM_GETOBJECT for the client object and
// WM_NCDESTROY are looked at.
LRESULT CALLBACK SpokenProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SpokenWindow* spoken = SpokenOf(window);
  // A window whose property is already gone gets the default handling.
  if (spoken == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  // Copied before the branches because WM_NCDESTROY frees spoken before the final call needs these
  // values.
  const WNDPROC previous = spoken->previous;
  const bool unicode = spoken->unicode;
  // The object id is in lParam's low 32 bits and is signed; OBJID_CLIENT is negative, so it is
  // compared as a LONG.
  if (message == WM_GETOBJECT && static_cast<LONG>(static_cast<DWORD>(lParam)) == OBJID_CLIENT) {
    if (const LRESULT answer = AnswerGetObject(window, wParam, *spoken)) return answer;
  } else if (message == WM_NCDESTROY) {
    // The window's last message: it gets its own procedure back, and the texts go.
    if (unicode) {
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    } else {
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    RemovePropA(window, kSpokenProperty);
    delete spoken;
  }
  // Every message not answered above, WM_NCDESTROY included, reaches the window's own procedure
  // through the W or A call chosen at subclassing.
  return unicode ? CallWindowProcW(previous, window, message, wParam, lParam)
                 : CallWindowProcA(previous, window, message, wParam, lParam);
}

// Puts SpokenProcedure in front of the window's own procedure, in the window's own character
// set, so that its text and character messages reach it untranslated.
void Speak(HWND window, std::wstring name, std::wstring description) {
  // Nothing is done for a missing window or for one already speaking, so a second call keeps the
  // first texts and the first previous procedure.
  if (window == nullptr || SpokenOf(window) != nullptr) return;
  auto* spoken = new SpokenWindow{nullptr, IsWindowUnicode(window) != FALSE, std::move(name),
                                  std::move(description)};
  // The property is set before the procedure is swapped, so SpokenProcedure finds its texts from
  // the first message it sees.
  if (!SetPropA(window, kSpokenProperty, spoken)) {
    delete spoken;
    return;
  }
  const auto procedure = reinterpret_cast<LONG_PTR>(&SpokenProcedure);
  spoken->previous = reinterpret_cast<WNDPROC>(
      spoken->unicode ? SetWindowLongPtrW(window, GWLP_WNDPROC, procedure)
                      : SetWindowLongPtrA(window, GWLP_WNDPROC, procedure));
  // A null previous procedure means the swap failed; the property is dropped again and the window
  // is left as it was.
  if (spoken->previous == nullptr) {
    RemovePropA(window, kSpokenProperty);
    delete spoken;
  }
}

}  // namespace

// The window itself keeps the standard object's name and gets only the program's description;
// control i gets table entry i, so controls must be in the table's order.
void GiveSpokenNames(HWND window, const HWND (&controls)[kControlCount]) {
  Speak(window, std::wstring(), Wide(WindowDescription()));
  for (int i = 0; i < kControlCount; ++i) {
    const Spoken& spoken = Controls()[i].spoken;
    Speak(controls[i], Wide(spoken.name), Wide(spoken.description));
  }
}

}  // namespace pagewick::win32
