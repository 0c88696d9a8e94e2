#include "ui/win32/side_bitmap.h"

namespace {

// The scaled copy lives until the module exits: both dialogs show the same bitmap in boxes of the same size.
HBITMAP scaledSource;
HBITMAP scaledCopy;
SIZE scaledSize;

// The largest size of the bitmap's proportions inside the box, never larger than the bitmap itself.
SIZE FittedSize(const BITMAP& picture, const RECT& box) {
  SIZE size = {picture.bmWidth, picture.bmHeight};
  const LONG width = box.right - box.left;
  const LONG height = box.bottom - box.top;
  if (size.cx > width) {
    size.cy = MulDiv(size.cy, width, size.cx);
    size.cx = width;
  }
  if (size.cy > height) {
    size.cx = MulDiv(size.cx, height, size.cy);
    size.cy = height;
  }
  return size;
}

HBITMAP FittedBitmap(HBITMAP bitmap, const RECT& box) {
  BITMAP picture;
  if (GetObjectA(bitmap, sizeof picture, &picture) == 0) return bitmap;
  const SIZE size = FittedSize(picture, box);
  if (size.cx == picture.bmWidth && size.cy == picture.bmHeight) return bitmap;
  if (size.cx <= 0 || size.cy <= 0) return bitmap;
  if (scaledSource == bitmap && scaledSize.cx == size.cx && scaledSize.cy == size.cy) return scaledCopy;
  HBITMAP copy = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, size.cx, size.cy, 0));
  if (copy == nullptr) return bitmap;
  if (scaledCopy != nullptr) DeleteObject(scaledCopy);
  scaledSource = bitmap;
  scaledCopy = copy;
  scaledSize = size;
  return copy;
}

}  // namespace

void ShowSideBitmap(HWND dialog, int controlId, HBITMAP bitmap) {
  HWND control = GetDlgItem(dialog, controlId);
  if (control == nullptr || bitmap == nullptr) return;
  // Before it holds a picture the control has the template's size.
  RECT box;
  GetClientRect(control, &box);
  SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(FittedBitmap(bitmap, box)));
}
