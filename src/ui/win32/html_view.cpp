/*
 * Shows a text in an embedded browser control placed over a dialog's placeholder, or in the
 * placeholder itself when the browser cannot be used. Attach creates the view window, and
 * everything else happens inside that call: WM_CREATE leads to OnCreate, which embeds the browser,
 * and LoadHtml, which streams the document into it. The outcome comes back in loaded_, and false
 * leads to the plain text. OnDestroy takes the embedding apart when the view window is destroyed.
 */
#include "ui/win32/html_view.h"

#include <commctrl.h>
#include <exdisp.h>
#include <ole2.h>
#include <stdlib.h>
#include <string.h>

#include "ui/win32/html_document.h"
#include "ui/win32/html_host_site.h"
#include "ui/win32/script_text.h"

HtmlView* startDialogView;
HtmlView* licenseDialogView;

namespace {

constexpr char kViewClass[] = "QuzHtmlClassName";
// A working browser control has its empty document within a fraction of a second; one that has not answered by
// then is taken as absent, and the plain view is shown at once.
constexpr DWORD kDocumentWaitMs = 1500;

// The browser control is used on the older family and on NT 5 and later.
bool BrowserUsable() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return true;
  // Only NT versions 1 to 4 are ruled out; if the version cannot be read, the browser is tried.
  return !(version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 1 && version.dwMajorVersion <= 4);
}

// The browser control shows its documents through the system's HTML document object: where that cannot be made
// (not installed, or disabled) the control would never deliver a document, so it is not tried at all.
bool HtmlDocumentAvailable() {
  CLSID documentClass;
  if (FAILED(CLSIDFromProgID(L"htmlfile", &documentClass))) return false;
  IUnknown* document = nullptr;
  if (FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&document))) ||
      document == nullptr) {
    return false;
  }
  document->Release();
  return true;
}

// Waits (dispatching window messages, at most kDocumentWaitMs) for the browser's document, then loads the stream into it.
bool LoadWhenReady(IWebBrowser2* browser, IStream* stream) {
  // Navigation is asynchronous, so the document may be missing for a while, and it only appears if
  // messages keep flowing. Dispatching them runs the handlers of this thread's other windows too,
  // while Attach is still on the stack.
  const DWORD start = GetTickCount();
  IDispatch* document = nullptr;
  for (;;) {
    if (SUCCEEDED(browser->get_Document(&document)) && document != nullptr) break;
    document = nullptr;
    // The unsigned difference stays correct when the tick counter wraps around to zero.
    if (GetTickCount() - start > kDocumentWaitMs) break;
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  if (document == nullptr) return false;
  IPersistStreamInit* persist = nullptr;
  bool loaded = false;
  if (SUCCEEDED(document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
    // The document is initialized as empty first; the stream is loaded only if that succeeds.
    if (SUCCEEDED(persist->InitNew())) loaded = SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return loaded;
}

void RegisterViewClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_SAVEBITS | CS_OWNDC | CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kViewClass;
  RegisterClassA(&windowClass);  // fails harmlessly when the class exists already
}

}  // namespace

HtmlView::~HtmlView() {
  // Balances the OleInitialize of the first Attach; a view that was never attached has nothing to
  // undo.
  if (oleInitialized_) OleUninitialize();
}

void HtmlView::Attach(HINSTANCE instance, HWND placeholder, const char* text, bool utf8) {
  if (!oleInitialized_) {
    OleInitialize(nullptr);
    InitCommonControls();
    oleInitialized_ = true;
  }
  // Reset before the window is created, because CreateWindowExA runs OnCreate before it returns
  // and that may already set it to true.
  loaded_ = false;
  ShowWindow(placeholder, SW_HIDE);
  if (instance == nullptr) instance = GetModuleHandleA(nullptr);
  RegisterViewClass(instance, WindowProc);
  instance_ = instance;
  // The text is borrowed for the duration of this call only: OnCreate and ShowAsPlainText read it,
  // and the pointer is cleared at the end.
  text_ = text;
  utf8_ = utf8;

  RECT area;
  GetWindowRect(placeholder, &area);
  HWND parent = GetParent(placeholder);
  // GetWindowRect gives screen coordinates while a child window is placed in its parent's client
  // area; the rectangle is converted as two points.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);
  // A second Attach replaces the first view, whose browser is released through WM_DESTROY.
  DestroyView();
  // The view is inset by one pixel at the left and right: a placeholder from 10 to 210 gives a
  // view at 11 that is 198 wide.
  viewWindow_ = CreateWindowExA(0, kViewClass, nullptr, WS_CHILD, area.left + 1, area.top,
                                area.right - area.left - 2, area.bottom - area.top, parent, nullptr, instance_, this);
  if (viewWindow_ != nullptr) {
    ShowWindow(viewWindow_, SW_SHOWNORMAL);
    UpdateWindow(viewWindow_);
  }
  if (!loaded_) ShowAsPlainText(placeholder);
  text_ = nullptr;
}

void HtmlView::DestroyView() {
  if (viewWindow_ != nullptr) DestroyWindow(viewWindow_);
  viewWindow_ = nullptr;
}

void HtmlView::ShowAsPlainText(HWND placeholder) {
  // The view covers the placeholder, so it goes first, along with a browser that was only partly
  // set up.
  DestroyView();
  ShowWindow(placeholder, SW_SHOW);
  char* plain = PlainTextOf(text_);
  // When the conversion fails, the text is shown as given, markup included.
  SetScriptWindowText(placeholder, plain != nullptr ? plain : text_, utf8_);
  free(plain);
}

LRESULT CALLBACK HtmlView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_NCCREATE has stored the view passed to CreateWindowExA; messages that arrive
  // earlier get default handling only.
  HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrA(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
      break;
    case WM_CREATE:
      if (view != nullptr) view->OnCreate(window);
      break;
    case WM_DESTROY:
      if (view != nullptr) view->OnDestroy();
      break;
    case WM_SIZE:
      if (view != nullptr && view->host_ != nullptr) {
        RECT area = {0, 0, LOWORD(lParam), HIWORD(lParam)};
        view->host_->Resize(area);
      }
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void HtmlView::OnCreate(HWND window) {
  // Returning here leaves loaded_ false, which makes Attach fall back to the plain text.
  if (!BrowserUsable() || !HtmlDocumentAvailable()) return;
  // CreateWindowExA has not returned yet, so the handle is stored here for code that runs while
  // the document loads.
  viewWindow_ = window;
  host_ = new HtmlHostSite(window);
  CLSID browserClass;
  IUnknown* object = nullptr;
  if (SUCCEEDED(CLSIDFromProgID(L"Shell.Explorer", &browserClass))) {
    CoCreateInstance(browserClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                     reinterpret_cast<void**>(&object));
  }
  // The reference from CoCreateInstance passes to the host. Even when it is null the host stays,
  // and OnDestroy releases it.
  host_->object = object;
  if (object == nullptr) return;

  IOleObject* oleObject = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject)))) {
    // The site has to be known before the verbs below, since in-place activation asks it for the
    // window and the rectangles.
    oleObject->SetClientSite(static_cast<IOleClientSite*>(host_));
  }
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
    persist->InitNew();
    persist->Release();
  }
  if (oleObject != nullptr) {
    IOleClientSite* site = static_cast<IOleClientSite*>(host_);
    // The host's position may still be empty at this point; WM_SIZE supplies the real rectangle
    // through Resize.
    oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &host_->position);
    oleObject->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, window, &host_->position);
    oleObject->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site, 0, window, &host_->position);
    oleObject->Release();
  }
  if (SUCCEEDED(object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_)))) {
    // Offline mode makes the control read from its local cache instead of the network.
    browser_->put_Offline(VARIANT_TRUE);
  } else {
    browser_ = nullptr;
  }
  LoadHtml(text_);
}

void HtmlView::LoadHtml(const char* text) {
  if (browser_ == nullptr || text == nullptr) return;
  size_t size = 0;
  char* document = BuildHtmlDocument(text, &size, utf8_);
  if (document == nullptr) return;
  VARIANT empty;
  VariantInit(&empty);
  BSTR blank = SysAllocString(L"about:blank");
  // A blank page is opened first because the control has no document to load a stream into until
  // it has navigated somewhere.
  browser_->Navigate(blank, &empty, &empty, &empty, &empty);
  SysFreeString(blank);

  // The stream owns a global copy of the document and frees it when released.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  IStream* stream = nullptr;
  if (memory != nullptr) {
    void* target = GlobalLock(memory);
    memcpy(target, document, size);
    GlobalUnlock(memory);
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
      // Ownership passes to the stream only on success, so after a failure the memory is still
      // ours to free.
      GlobalFree(memory);
      stream = nullptr;
    }
  }
  free(document);
  if (stream == nullptr) return;
  loaded_ = LoadWhenReady(browser_, stream);
  stream->Release();
}

// Undoes OnCreate: the object is closed while it still has its site, then detached, deactivated
// and released. Without a host there was no browser, and nothing is left to do.
void HtmlView::OnDestroy() {
  if (browser_ != nullptr) browser_->Release();
  browser_ = nullptr;
  if (host_ == nullptr) return;
  IUnknown* object = host_->object;
  if (object != nullptr) {
    IOleObject* oleObject = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject)))) {
      oleObject->Close(OLECLOSE_NOSAVE);
      oleObject->SetClientSite(nullptr);
      oleObject->Release();
    }
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
      inPlace->UIDeactivate();
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    object->Release();
    // Cleared so that the host's final Release does not release the object a second time.
    host_->object = nullptr;
  }
  // Gives up the creator's reference; the host deletes itself once nobody else holds one.
  host_->Release();
  host_ = nullptr;
}
