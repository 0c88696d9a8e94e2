/*
 * Answers the calls an embedded OLE object makes to its container, using one window for both the
 * site and the frame. The object gets the host's interfaces through QueryInterface and its window
 * and rectangles through GetWindowContext; later size changes reach it through Resize. Lifetime
 * follows the reference count, which starts at one for the creator.
 */
#include "ui/win32/html_host_site.h"

void HtmlHostSite::Resize(const RECT& rectangle) {
  // Stored even without an object, so the rectangle is there when one is activated later.
  position = rectangle;
  if (object == nullptr) return;
  IOleInPlaceObject* inPlace = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
    inPlace->SetObjectRects(&position, &position);
    inPlace->Release();
  }
}

STDMETHODIMP HtmlHostSite::QueryInterface(REFIID id, void** result) {
  if (result == nullptr) return E_POINTER;
  // Each of the four bases brings its own IUnknown; answering with the same one every time keeps
  // the COM identity of the host stable.
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IOleClientSite)) {
    *result = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(id, IID_IOleInPlaceSite)) {
    *result = static_cast<IOleInPlaceSite*>(this);
  } else if (IsEqualIID(id, IID_IOleInPlaceFrame)) {
    *result = static_cast<IOleInPlaceFrame*>(this);
  } else if (IsEqualIID(id, IID_IDispatch)) {
    *result = static_cast<IDispatch*>(this);
  } else {
    *result = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) HtmlHostSite::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

STDMETHODIMP_(ULONG) HtmlHostSite::Release() {
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) {
    // The host owns one reference to the object. An owner that has already released it must clear
    // the field first, or it would be released twice here.
    if (object != nullptr) object->Release();
    object = nullptr;
    delete this;
  }
  return static_cast<ULONG>(left);
}

STDMETHODIMP HtmlHostSite::GetContainer(IOleContainer** container) {
  if (container != nullptr) *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP HtmlHostSite::GetWindow(HWND* window) {
  if (window == nullptr || !IsWindow(window_)) return S_FALSE;
  *window = window_;
  return S_OK;
}

STDMETHODIMP HtmlHostSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                            LPRECT positionOut, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  *frame = static_cast<IOleInPlaceFrame*>(this);
  // The frame pointer handed out is a counted reference, which the caller releases.
  AddRef();
  *document = nullptr;
  RECT client = {0, 0, 0, 0};
  GetClientRect(window_, &client);
  *positionOut = client;
  *clip = client;
  frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
  frameInfo->fMDIApp = FALSE;
  frameInfo->hwndFrame = window_;
  frameInfo->haccel = nullptr;
  frameInfo->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP HtmlHostSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) {
  if (ids != nullptr) ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}
