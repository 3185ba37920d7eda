// The class library over the USER services.
#include "platform/owl.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// Ties C++ objects to window handles and turns window messages into calls on those objects.
// StdWndProc and StdDlgProc find the object in objects, or claim the one waiting to be bound, and
// pass the message to Dispatch, which tries the response table, then DefaultResponse, then
// DefWndProc. TApplication publishes itself in application, creates the main window and pumps
// messages until that window's WM_DESTROY posts the quit message. TScroller holds a position in
// units, shared by the scroll bars and by painting.
TApplication* application = nullptr;
// Owns nothing: bind adds an entry at a window's first message, and unbind drops it when the
// window or its object goes.
std::unordered_map<HWND, TWindowsObject*> objects;
// A window's first message reaches StdWndProc before CreateWindow has returned its handle; the
// object being created waits here to be bound to that handle. (A 32-bit LPARAM cannot carry a
// pointer, so WM_CREATE does not.)
TWindowsObject* creating = nullptr;
// A slot of its own, so that a message for an ordinary window can never claim the dialog's object.
TWindowsObject* starting_dialog = nullptr;

// Holds an object in a waiting slot for as long as its window is being made, however that ends.
class Waiting {
 public:
  Waiting(TWindowsObject** slot, TWindowsObject* object) : slot_(slot) { *slot_ = object; }
  // If creation fails before any message arrives, the slot is still full; clearing it keeps the
  // next unknown handle from being bound to this object.
  ~Waiting() { *slot_ = nullptr; }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  TWindowsObject** slot_;
};

// The caller owns the copy and frees it with delete[]; null stays null. "abc" takes four bytes,
// the terminator included.
char* copy_text(const char* text) {
  if (!text)
    return nullptr;
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

// A known handle never touches the slot. An unknown one takes the waiting object and empties the
// slot at once, so that windows created from that object's SetupWindow cannot claim it again.
TWindowsObject* bind(HWND hwnd, TWindowsObject** waiting) {
  auto it = objects.find(hwnd);
  if (it != objects.end())
    return it->second;
  if (!*waiting)
    return nullptr;
  TWindowsObject* object = *waiting;
  *waiting = nullptr;
  object->HWindow = hwnd;
  objects[hwnd] = object;
  return object;
}

// Zeroing HWindow keeps Destroy and the destructor from destroying a window that is already gone.
void unbind(HWND hwnd) {
  auto it = objects.find(hwnd);
  if (it == objects.end())
    return;
  it->second->HWindow = 0;
  objects.erase(it);
}

LRESULT StdWndProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  TWindowsObject* object = bind(hwnd, &creating);
  if (!object)
    return DefWindowProc(hwnd, message, wp, lp);
  // Result starts at 0, so a WM_CREATE response that leaves it alone lets the creation go on.
  TMessage msg{hwnd, message, wp, lp, 0};
  object->Dispatch(msg);
  // Unbound only after the dispatch, so the response to WM_DESTROY can still use HWindow. Later
  // messages for this handle go to DefWindowProc.
  if (message == WM_DESTROY)
    unbind(hwnd);
  return msg.Result;
}

BOOL StdDlgProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  TWindowsObject* object = bind(hwnd, &starting_dialog);
  if (!object)
    return FALSE;
  // WM_INITDIALOG bypasses Dispatch, so a table row for it is not reached; override SetupWindow
  // instead. TRUE lets the dialog manager set the focus.
  if (message == WM_INITDIALOG) {
    object->SetupWindow();
    return TRUE;
  }
  TMessage msg{hwnd, message, wp, lp, 0};
  object->Dispatch(msg);
  if (message == WM_DESTROY)
    unbind(hwnd);
  // Commands and WM_CLOSE count as handled even with a Result of 0, which Ok and Cancel leave;
  // other messages need a nonzero Result.
  return msg.Result != 0 || message == WM_COMMAND || message == WM_CLOSE;
}

}  // namespace

TApplication* GetApplicationObject() {
  return application;
}

TWindowsObject* GetObjectPtr(HWND hwnd) {
  auto it = objects.find(hwnd);
  return it == objects.end() ? nullptr : it->second;
}

// ---- TWindowsObject -------------------------------------------------------------------------

TWindowsObject::TWindowsObject(TWindowsObject* parent) : Parent(parent) {}

// Unbinding comes first: the messages that DestroyWindow sends then find no object and cannot call
// into one half destroyed. For the same reason, deleting the main window posts no quit message.
TWindowsObject::~TWindowsObject() {
  if (HWindow) {
    HWND hwnd = HWindow;
    unbind(hwnd);
    DestroyWindow(hwnd);
  }
  delete[] Title;
}

// Null is stored as an empty text. Only the stored title changes; a window already created keeps
// its caption.
void TWindowsObject::SetTitle(const char* title) {
  delete[] Title;
  Title = copy_text(title ? title : "");
}

BOOL TWindowsObject::CanClose() {
  return TRUE;
}

void TWindowsObject::SetupWindow() {}

// For the main window the application decides, and its default CanClose asks the main window in
// turn, so an override in either place can refuse.
void TWindowsObject::CloseWindow() {
  bool is_main = application && application->MainWindow == this;
  BOOL agreed = is_main ? application->CanClose() : CanClose();
  if (agreed)
    ShutDownWindow();
}

void TWindowsObject::ShutDownWindow() {
  Destroy();
}

// Destroys the window but not the object. WM_DESTROY arrives during the call and zeroes HWindow,
// so a second call does nothing.
void TWindowsObject::Destroy() {
  if (HWindow)
    DestroyWindow(HWindow);
}

void TWindowsObject::DefWndProc(RTMessage msg) {
  msg.Result = DefWindowProc(msg.Receiver, msg.Message, msg.WParam, msg.LParam);
}

// The first matching row wins and ends the handling; the library's response then runs only if the
// row's function calls it. A WM_COMMAND with WParam 101 skips a row with id 100 and takes the one
// with 101.
void TWindowsObject::Dispatch(RTMessage msg) {
  if (const Response* row = ResponseTable()) {
    for (; row->message != 0; ++row) {
      if (row->message != msg.Message)
        continue;
      if (msg.Message == WM_COMMAND && row->id != msg.WParam)
        continue;
      (this->*(row->response))(msg);
      return;
    }
  }
  if (!DefaultResponse(msg))
    DefWndProc(msg);
}

bool TWindowsObject::DefaultResponse(RTMessage msg) {
  bool is_main = application && application->MainWindow == this;
  switch (msg.Message) {
    // Returning true keeps WM_CLOSE from DefWindowProc, which would destroy the window even after
    // CanClose had refused.
    case WM_CLOSE:
      CloseWindow();
      return true;
    case WM_QUERYENDSESSION:
      msg.Result = is_main ? application->CanClose() : CanClose();
      return true;
    case WM_DESTROY:
      if (is_main)
        PostQuitMessage(0);
      DefWndProc(msg);
      return true;
    default:
      return false;
  }
}

// ---- TWindow --------------------------------------------------------------------------------

TWindow::TWindow(TWindowsObject* parent, const char* title, void*) : TWindowsObject(parent) {
  SetTitle(title);
  // A window with a parent becomes a visible child instead of an overlapped window; Attr may still
  // be changed until Create reads it.
  if (parent)
    Attr.Style = WS_CHILD | WS_VISIBLE;
}

TWindow::~TWindow() {
  delete Scroller;
}

// A derived class that changes GetWindowClass needs a name of its own, since the first
// registration under a name stays in force.
const char* TWindow::GetClassName() {
  return "OWLWindow";
}

void TWindow::GetWindowClass(WNDCLASS& wc) {
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = StdWndProc;
  wc.hInstance = application ? application->hInstance : 0;
  wc.hIcon = LoadIcon(0, "IDI_APPLICATION");
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = COLOR_WINDOW + 1;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = GetClassName();
}

// SetupWindow runs inside CreateWindow, with HWindow already set. The parent must have been
// created before, or its handle is passed as 0.
bool TWindow::Create() {
  WNDCLASS wc;
  GetWindowClass(wc);
  RegisterClass(&wc);  // a class registered before stays as it was
  HWND parent = Parent ? Parent->HWindow : 0;
  HINSTANCE instance = application ? application->hInstance : 0;
  // The program may end from inside its own SetupWindow, unwinding through CreateWindow.
  Waiting wait(&creating, this);
  HWND hwnd = CreateWindow(GetClassName(), Title, Attr.Style, Attr.X, Attr.Y, Attr.W, Attr.H,
                           parent, Attr.Menu, instance, this);
  return hwnd != 0;
}

void TWindow::Paint(HDC, PAINTSTRUCT&) {}

// Before Create the menu is only stored for CreateWindow; afterwards it is set at once. If loading
// fails, an existing window keeps its old menu.
bool TWindow::AssignMenu(const char* menu_name) {
  HINSTANCE instance = application ? application->hInstance : 0;
  Attr.Menu = LoadMenu(instance, menu_name);
  if (HWindow && Attr.Menu)
    SetMenu(HWindow, Attr.Menu);
  return Attr.Menu != 0;
}

void TWindow::Show(int cmd) {
  if (HWindow)
    ShowWindow(HWindow, cmd);
}

void TWindow::WMSize(RTMessage msg) {
  // Only the normal state is recorded, so Attr keeps that size while the window is maximized or
  // minimized. Edges at 100 and 740 give a W of 640.
  if (msg.WParam == SIZE_RESTORED) {
    RECT r;
    GetWindowRect(HWindow, &r);
    Attr.W = r.right - r.left;
    Attr.H = r.bottom - r.top;
  }
  if (Scroller && msg.WParam != SIZE_MINIMIZED)
    Scroller->SetPageSize();
  DefWndProc(msg);
}

// BeginPaint and EndPaint must stay paired around the drawing: BeginPaint validates the update
// region, without which WM_PAINT would keep coming.
void TWindow::WMPaint(RTMessage) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(HWindow, &ps);
  if (Scroller)
    Scroller->BeginView(dc, ps);
  Paint(dc, ps);
  if (Scroller)
    Scroller->EndView();
  EndPaint(HWindow, &ps);
}

void TWindow::WMHScroll(RTMessage msg) {
  if (Scroller)
    Scroller->HScroll(msg.WParam, LOWORD(msg.LParam));
}

void TWindow::WMVScroll(RTMessage msg) {
  if (Scroller)
    Scroller->VScroll(msg.WParam, LOWORD(msg.LParam));
}

// These calls are virtual, so a derived WMSize or WMPaint is reached without a table row. A row
// for the same message takes precedence.
bool TWindow::DefaultResponse(RTMessage msg) {
  switch (msg.Message) {
    case WM_CREATE:
      SetupWindow();
      return true;
    case WM_SIZE:
      WMSize(msg);
      return true;
    case WM_PAINT:
      WMPaint(msg);
      return true;
    case WM_HSCROLL:
      WMHScroll(msg);
      return true;
    case WM_VSCROLL:
      WMVScroll(msg);
      return true;
    default:
      return TWindowsObject::DefaultResponse(msg);
  }
}

// ---- TDialog --------------------------------------------------------------------------------

TDialog::TDialog(TWindowsObject* parent, const char* resource_name, void*)
    : TWindowsObject(parent), AttrName(copy_text(resource_name)) {}

TDialog::~TDialog() {
  delete[] AttrName;
}

int TDialog::Execute() {
  HWND parent = Parent ? Parent->HWindow : 0;
  HINSTANCE instance = application ? application->hInstance : 0;
  Waiting wait(&starting_dialog, this);
  int result = DialogBoxParam(instance, AttrName, parent, StdDlgProc, 0);
  // If the handle is still bound, it is dropped here so that the destructor does not destroy a
  // dialog that has already ended.
  if (HWindow)
    unbind(HWindow);
  return result;
}

void TDialog::Ok(RTMessage) {
  CloseWindow(IDOK);
}

void TDialog::Cancel(RTMessage) {
  CloseWindow(IDCANCEL);
}

// Cancel comes through here too, so CanClose can refuse either button. HWindow is tested after
// CanClose, which may itself have ended the window.
void TDialog::CloseWindow(int result) {
  if (CanClose() && HWindow)
    EndDialog(HWindow, result);
}

bool TDialog::DefaultResponse(RTMessage msg) {
  if (msg.Message == WM_COMMAND && msg.WParam == IDOK) {
    Ok(msg);
    return true;
  }
  if ((msg.Message == WM_COMMAND && msg.WParam == IDCANCEL) || msg.Message == WM_CLOSE) {
    Cancel(msg);
    return true;
  }
  return false;
}

// ---- TScroller ------------------------------------------------------------------------------

TScroller::TScroller(TWindow* window, int x_unit, int y_unit, long x_range, long y_range)
    : Window(window), XRange(x_range), YRange(y_range), XUnit(x_unit), YUnit(y_unit) {}

void TScroller::SetUnits(int x_unit, int y_unit) {
  XUnit = x_unit;
  YUnit = y_unit;
  SetPageSize();
}

// ScrollTo with the unchanged position applies the new limits: at YPos 50, a new range of 30 moves
// the view to 30.
void TScroller::SetRange(long x_range, long y_range) {
  XRange = x_range;
  YRange = y_range;
  SetSBarRange();
  ScrollTo(XPos, YPos);
}

void TScroller::SetPageSize() {
  if (!Window || !Window->HWindow)
    return;
  RECT r;
  GetClientRect(Window->HWindow, &r);
  int width = r.right - r.left;
  int height = r.bottom - r.top;
  // A page is the number of whole units that fit, at least 1: width 640 with unit 8 gives 80,
  // width 5 gives 1, and unit 0 gives 1 without dividing.
  XPage = XUnit > 0 && width / XUnit > 0 ? width / XUnit : 1;
  YPage = YUnit > 0 && height / YUnit > 0 ? height / YUnit : 1;
  SetSBarRange();
}

void TScroller::SetSBarRange() {
  if (!Window || !Window->HWindow)
    return;
  // The range is set without a redraw because the position call after it redraws the bar.
  SetScrollRange(Window->HWindow, SB_HORZ, 0, static_cast<int>(XRange), FALSE);
  SetScrollPos(Window->HWindow, SB_HORZ, static_cast<int>(XPos), TRUE);
  SetScrollRange(Window->HWindow, SB_VERT, 0, static_cast<int>(YRange), FALSE);
  SetScrollPos(Window->HWindow, SB_VERT, static_cast<int>(YPos), TRUE);
}

void TScroller::BeginView(HDC dc, PAINTSTRUCT&) {
  // The origin is a 16-bit device coordinate, as the products are on the real platform.
  auto x = static_cast<int16_t>(-XPos * XUnit);
  // At YPos 3 with unit 16 the origin is -48, so content drawn at y = 48 lands on the window's top
  // edge.
  auto y = static_cast<int16_t>(-YPos * YUnit);
  SetViewportOrg(dc, x, y);
}

void TScroller::EndView() {}

// The thumb needs no scaling, as the bar's range is in the same units as XPos. Steps past either
// end are left to ScrollTo to clamp.
void TScroller::HScroll(WORD code, int thumb) {
  switch (code) {
    case SB_LINEUP:
      ScrollBy(-XLine, 0);
      break;
    case SB_LINEDOWN:
      ScrollBy(XLine, 0);
      break;
    case SB_PAGEUP:
      ScrollBy(-XPage, 0);
      break;
    case SB_PAGEDOWN:
      ScrollBy(XPage, 0);
      break;
    case SB_TOP:
      ScrollTo(0, YPos);
      break;
    case SB_BOTTOM:
      ScrollTo(XRange, YPos);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      ScrollTo(thumb, YPos);
      break;
    default:
      break;
  }
}

void TScroller::VScroll(WORD code, int thumb) {
  switch (code) {
    case SB_LINEUP:
      ScrollBy(0, -YLine);
      break;
    case SB_LINEDOWN:
      ScrollBy(0, YLine);
      break;
    case SB_PAGEUP:
      ScrollBy(0, -YPage);
      break;
    case SB_PAGEDOWN:
      ScrollBy(0, YPage);
      break;
    case SB_TOP:
      ScrollTo(XPos, 0);
      break;
    case SB_BOTTOM:
      ScrollTo(XPos, YRange);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      ScrollTo(XPos, thumb);
      break;
    default:
      break;
  }
}

void TScroller::ScrollTo(long x, long y) {
  long nx = x < 0 ? 0 : (x > XRange ? XRange : x);
  long ny = y < 0 ? 0 : (y > YRange ? YRange : y);
  if (nx == XPos && ny == YPos)
    return;
  // Old minus new, since the contents move against the position: going from 2 to 5 with unit 16
  // shifts them by -48, upwards.
  long dx = (XPos - nx) * XUnit;
  long dy = (YPos - ny) * YUnit;
  XPos = nx;
  YPos = ny;
  if (!Window || !Window->HWindow)
    return;
  HWND hwnd = Window->HWindow;
  // Only the bar whose position changed: the log view moves one line at a time.
  if (dx != 0)
    SetScrollPos(hwnd, SB_HORZ, static_cast<int>(XPos), TRUE);
  if (dy != 0)
    SetScrollPos(hwnd, SB_VERT, static_cast<int>(YPos), TRUE);
  ScrollWindow(hwnd, static_cast<int>(dx), static_cast<int>(dy), nullptr, nullptr);
  // Paints the uncovered strip at once. XPos and YPos must be stored by now, because BeginView
  // reads them during this paint.
  UpdateWindow(hwnd);
}

void TScroller::ScrollBy(long dx, long dy) {
  ScrollTo(XPos + dx, YPos + dy);
}

// ---- TApplication ---------------------------------------------------------------------------

TApplication::TApplication(const char* name, HINSTANCE instance, HINSTANCE prev_instance,
                           char* cmd_line, int cmd_show)
    : Name(name),
      hInstance(instance),
      hPrevInstance(prev_instance),
      lpCmdLine(cmd_line),
      nCmdShow(cmd_show) {
  application = this;
  // A program that was unwound may have left windows behind; their handles mean nothing now.
  objects.clear();
}

TApplication::~TApplication() {
  delete MainWindow;
  if (application == this)
    application = nullptr;
}

void TApplication::InitMainWindow() {
  MainWindow = new TWindow(nullptr, Name);
}

void TApplication::InitInstance() {
  InitMainWindow();
  if (!MainWindow || !MainWindow->Create()) {
    // A nonzero Status makes Run skip the message loop.
    Status = -1;
    return;
  }
  MainWindow->Show(nCmdShow);
}

void TApplication::Run() {
  if (!hPrevInstance)
    InitApplication();
  InitInstance();
  if (Status == 0)
    MessageLoop();
}

void TApplication::MessageLoop() {
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // GetMessage returns 0 for WM_QUIT, whose wParam is the code given to PostQuitMessage.
  Status = msg.wParam;
}

BOOL TApplication::CanClose() {
  return MainWindow ? MainWindow->CanClose() : TRUE;
}

// The dialog must come from new and is gone on return, so its data has to be copied out before it
// ends. Null gives -1.
int TApplication::ExecDialog(TDialog* dialog) {
  if (!dialog)
    return -1;
  // Owned here, so that a program ended from inside the dialog's modal loop frees it too.
  std::unique_ptr<TDialog> owned(dialog);
  return owned->Execute();
}
