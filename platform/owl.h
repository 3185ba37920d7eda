// The class library: application, windows, dialogs and the scroller, over the USER services.
//
// It follows ObjectWindows 1.0 in its class and member names; message responses are kept in a
// per-class response table instead of dynamic dispatch indexes. It is the same for every
// backend: it calls only the functions of win.h.
#pragma once

#include "platform/win.h"

class TApplication;
class TScroller;

/// One message as a response sees it; a response may set Result.
struct TMessage {
  HWND Receiver = 0;
  UINT Message = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};
using RTMessage = TMessage&;

class TWindowsObject {
 public:
  using ResponseFn = void (TWindowsObject::*)(RTMessage);
  /// One row of a message table: `message`, and for WM_COMMAND the command or control id.
  struct Response {
    UINT message;
    UINT id;
    ResponseFn response;
  };

  explicit TWindowsObject(TWindowsObject* parent);
  virtual ~TWindowsObject();

  virtual BOOL CanClose();
  virtual void SetupWindow();
  /// Asks CanClose (through the application for the main window) and destroys the window when
  /// it agrees.
  virtual void CloseWindow();
  virtual void ShutDownWindow();
  virtual void Destroy();
  /// The message table of the class, ended by a row with message 0; null for none.
  virtual const Response* ResponseTable() const { return nullptr; }
  /// Handles a message that no table row takes.
  virtual void DefWndProc(RTMessage msg);
  /// Routes one message to its table row or to the library's own responses.
  void Dispatch(RTMessage msg);

  HWND HWindow = 0;
  TWindowsObject* Parent = nullptr;
  char* Title = nullptr;

 protected:
  /// The library's responses to the messages it knows (close, destroy, end session).
  virtual bool DefaultResponse(RTMessage msg);
  void SetTitle(const char* title);
};

struct TWindowAttr {
  DWORD Style = WS_OVERLAPPEDWINDOW;
  int X = CW_USEDEFAULT;
  int Y = 0;
  int W = CW_USEDEFAULT;
  int H = 0;  ///< the outer height at the last resize in the normal state; 0 until then
  HMENU Menu = 0;
};

class TWindow : public TWindowsObject {
 public:
  TWindow(TWindowsObject* parent, const char* title, void* module = nullptr);
  ~TWindow() override;

  virtual const char* GetClassName();
  virtual void GetWindowClass(WNDCLASS& wc);
  /// Registers the class when needed and creates the window; false on failure.
  virtual bool Create();
  /// Called for WM_PAINT between BeginPaint and EndPaint, after the scroller's BeginView.
  virtual void Paint(HDC dc, PAINTSTRUCT& ps);
  bool AssignMenu(const char* menu_name);
  void Show(int cmd);

  // The library's own responses, which derived responses may call as the base.
  virtual void WMSize(RTMessage msg);
  virtual void WMPaint(RTMessage msg);
  virtual void WMHScroll(RTMessage msg);
  virtual void WMVScroll(RTMessage msg);

  TWindowAttr Attr;
  TScroller* Scroller = nullptr;

 protected:
  bool DefaultResponse(RTMessage msg) override;
};

class TDialog : public TWindowsObject {
 public:
  TDialog(TWindowsObject* parent, const char* resource_name, void* module = nullptr);
  ~TDialog() override;
  /// Runs the dialog modally; the result given to CloseWindow or EndDialog.
  virtual int Execute();
  virtual void Ok(RTMessage msg);
  virtual void Cancel(RTMessage msg);
  /// Ends a modal dialog with `result` when CanClose agrees.
  virtual void CloseWindow(int result);
  void CloseWindow() override { CloseWindow(IDCANCEL); }

  char* AttrName = nullptr;

 protected:
  bool DefaultResponse(RTMessage msg) override;
};

class TScroller {
 public:
  TScroller(TWindow* window, int x_unit, int y_unit, long x_range, long y_range);
  virtual ~TScroller() = default;

  void SetUnits(int x_unit, int y_unit);
  void SetRange(long x_range, long y_range);
  /// Follows a new client size: page sizes and scroll bar ranges.
  void SetPageSize();
  void SetSBarRange();
  /// Moves the viewport origin so that Paint draws in content coordinates.
  void BeginView(HDC dc, PAINTSTRUCT& ps);
  void EndView();
  void HScroll(WORD code, int thumb);
  void VScroll(WORD code, int thumb);
  /// Clamps to 0 .. range; when the position changes, the contents move by the difference in
  /// units and the uncovered part is repainted before this returns.
  void ScrollTo(long x, long y);
  void ScrollBy(long dx, long dy);

  TWindow* Window;
  long XPos = 0, YPos = 0;
  long XRange, YRange;
  int XUnit, YUnit;
  int XLine = 1, YLine = 1;
  int XPage = 1, YPage = 1;
};

class TApplication {
 public:
  TApplication(const char* name, HINSTANCE instance, HINSTANCE prev_instance, char* cmd_line,
               int cmd_show);
  virtual ~TApplication();

  virtual void InitApplication() {}
  virtual void InitInstance();
  virtual void InitMainWindow();
  /// Creates and shows the main window and runs the message loop until it is gone.
  virtual void Run();
  virtual BOOL CanClose();
  /// Runs a dialog modally and deletes it; its result.
  int ExecDialog(TDialog* dialog);

  const char* Name;
  HINSTANCE hInstance;
  HINSTANCE hPrevInstance;
  char* lpCmdLine;
  int nCmdShow;
  TWindow* MainWindow = nullptr;
  int Status = 0;

 protected:
  virtual void MessageLoop();
};

/// The application object of this program.
TApplication* GetApplicationObject();
/// The object that a window handle belongs to, or null.
TWindowsObject* GetObjectPtr(HWND hwnd);
