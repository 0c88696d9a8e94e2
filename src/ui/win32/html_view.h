// The HTML text of the start and licence dialogs: a child window laid over a placeholder control that embeds
// the system's web browser control; when the browser cannot be used, the placeholder shows the text as plain
// text instead.
#pragma once

#include <windows.h>

struct IWebBrowser2;
class HtmlHostSite;

class HtmlView {
 public:
  HtmlView() = default;
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;
  // Uninitializes OLE when Attach initialized it.
  ~HtmlView();

  // Shows the 8-bit text (UTF-8 when utf8 is set, else in the ANSI code page) over the placeholder, as HTML or
  // as plain text. The text is consumed when this returns.
  void Attach(HINSTANCE instance, HWND placeholder, const char* text, bool utf8);
  // Destroys the view window when there is one; the placeholder stays as it is.
  void DestroyView();

  bool Loaded() const { return loaded_; }
  HWND ViewWindow() const { return viewWindow_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCreate(HWND window);
  void OnDestroy();
  void LoadHtml(const char* text);
  void ShowAsPlainText(HWND placeholder);

  HINSTANCE instance_ = nullptr;
  HWND viewWindow_ = nullptr;
  HtmlHostSite* host_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  const char* text_ = nullptr;
  bool utf8_ = false;
  bool oleInitialized_ = false;
  bool loaded_ = false;
};

// The two views, one per dialog; RunSfx creates them at start and destroys them at exit.
extern HtmlView* startDialogView;
extern HtmlView* licenseDialogView;
