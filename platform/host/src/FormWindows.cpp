// Form windows with plug-in areas, as a person meets them: the form's text, its window and
// pixels, the area events in 4D's order, the person's steps, and the DIALOG command that plays
// them.
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "Files.h"
#include "HostInternal.h"
#include "ImageImport.h"
#include "Menus.h"
#include "Events.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"
#include "Windows.h"

namespace tlhost {

namespace {

enum { kFormEventLoad = 1, kFormEventUnload = 24 };
enum { kAreaEvtScroll = 25, kAreaEvtUndo = 30, kAreaEvtSelectAll = 35, kAreaEvtSetupMenus = 43 };

std::map<CHost*, std::unique_ptr<CFormScript>>& AllScripts() {
  static std::map<CHost*, std::unique_ptr<CFormScript>> scripts;
  return scripts;
}

bool ParseHex(const std::string& hex, std::string* out) {
  if (hex.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long v = strtol(pair.c_str(), &end, 16);
    if (*end) return false;
    out->push_back((char)v);
  }
  return true;
}

// Makes the world current for one event and puts the previous port back.
class SWorld {
 public:
  explicit SWorld(GrafPtr world) {
    GetGWorld(&fPort, &fDevice);
    SetGWorld(world, nullptr);
  }
  ~SWorld() { SetGWorld(fPort, fDevice); }
  SWorld(const SWorld&) = delete;
  SWorld& operator=(const SWorld&) = delete;

 private:
  CGrafPtr fPort = nullptr;
  GDHandle fDevice = nullptr;
};

// The whole file, or false.
bool ReadWhole(const std::string& path, std::string* text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  text->clear();
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text->append(buffer, n);
  fclose(f);
  return true;
}

}  // namespace

CFormScript& FormScript(CHost& host) {
  std::unique_ptr<CFormScript>& s = AllScripts()[&host];
  if (!s) s = std::make_unique<CFormScript>();
  return *s;
}

CFormWindow::CFormWindow(CHost& host) : fHost(host) {}

CFormWindow::~CFormWindow() {
  if (fOpen) Close();
  if (fWorld) DisposeGWorld(fWorld);
  if (fWindow) DisposeWindow((WindowRef)fWindow);
  if (fEditMenu) DisposeMenu((MenuRef)fEditMenu);
}

bool CFormWindow::Parse(const std::string& text, std::string* error) {
  std::istringstream lines(text);
  std::string raw;
  for (int number = 1; std::getline(lines, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') continue;
    std::istringstream words(raw.substr(start));
    std::string word;
    words >> word;
    auto fail = [&](const std::string& why) {
      *error = std::to_string(number) + ": " + why;
      return false;
    };
    if (word == "form") {
      long w = 0, h = 0;
      if (!(words >> w >> h) || w <= 0 || h <= 0 || w > 4096 || h > 4096) return fail("form needs a width and a height");
      fWidth = (short)w;
      fHeight = (short)h;
      std::getline(words, fTitle);
      const size_t t = fTitle.find_first_not_of(" \t");
      fTitle = t == std::string::npos ? "" : fTitle.substr(t);
    } else if (word == "method") {
      if (!(words >> fMethod)) return fail("method needs a name");
    } else if (word == "area") {
      CFormAreaObject o;
      long l = 0, t = 0, r = 0, b = 0;
      if (!(words >> o.object >> o.plugin >> l >> t >> r >> b) || l > r || t > b)
        return fail("area needs an object, a plug-in area and a rectangle");
      o.rect.left = (short)l;
      o.rect.top = (short)t;
      o.rect.right = (short)r;
      o.rect.bottom = (short)b;
      std::string hex;
      if (words >> hex && !ParseHex(hex, &o.block)) return fail("the area's block is no hex digits");
      fObjects.push_back(std::move(o));
    } else {
      return fail("unknown entry \"" + word + "\"");
    }
  }
  if (fWidth <= 0) {
    *error = "the form has no \"form\" line";
    return false;
  }
  return true;
}

void CFormWindow::LoadMethodBeside(const std::string& folder) {
  if (fMethod.empty() || fHost.HasMethod(fMethod)) return;
  // The form's methods are the project methods beside it (NAME.4dm) that are not defined yet.
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    const std::string file = e->d_name;
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".4dm") != 0) continue;
    const std::string name = UTF8ToMacRoman(file.substr(0, file.size() - 4));
    if (fHost.HasMethod(name)) continue;
    std::string source;
    if (!ReadWhole(folder + "/" + file, &source)) continue;
    fHost.DefineMethodText(name, UTF8ToMacRoman(source));
  }
  closedir(dir);
}

CFormAreaObject* CFormWindow::Object(const std::string& name) {
  for (CFormAreaObject& o : fObjects)
    if (o.object == name) return &o;
  return nullptr;
}

bool CFormWindow::Open() {
  if (fOpen) return true;
  Rect bounds = {40, 40, (short)(40 + fHeight), (short)(40 + fWidth)};
  Str255 title;
  CopyToPStr(fTitle, title, sizeof title);
  fWindow = NewCWindow(nullptr, &bounds, title, true, 0, (WindowRef)-1, true, 0);
  Rect content = {0, 0, fHeight, fWidth};
  GWorldPtr world = nullptr;
  if (!fWindow || NewGWorld(&world, 32, &content, nullptr, nullptr, 0) != noErr || !world) {
    fHost.AddProblem("a form window could not be made");
    return false;
  }
  fWorld = world;
  // The areas take the window of the world they draw in: they see its hilite state come and go.
  TLWin_SetContentWorld((WindowRef)fWindow, fWorld);
  SelectWindow((WindowRef)fWindow);  // a form window opens in front, active
  if (!fEditMenu) {
    MenuRef menu = NewMenu(2, (ConstStr255Param) "\004Edit");
    for (const char* item : {"\004Undo", "\001-", "\003Cut", "\004Copy", "\005Paste", "\005Clear", "\012Select All"})
      AppendMenuItemText(menu, (ConstStr255Param)item);
    fEditMenu = menu;
  }
  fHost.AddWindow(fWindow, fHost.CurrentProcess(), fTitle);
  DrawForm();
  fOpen = true;
  for (CFormAreaObject& o : fObjects) {
    const CCommandInfo* command = fHost.Command(o.plugin);
    if (!command || !command->IsArea()) {
      fHost.AddProblem("the form's area \"" + o.object + "\" names no plug-in area \"" + o.plugin + "\"");
      continue;
    }
    o.area = std::make_unique<CHostArea>(fHost, command->slot, o.object, o.rect);
    CAreaInit init;
    init.advancedProperties = o.block.empty() ? nullptr : (void*)o.block.data();
    init.advancedPropertiesSize = (int32_t)o.block.size();
    {
      SWorld current(fWorld);
      o.area->NewFromEditor(init);
    }
    fHost.Declare(o.object, kLongint).Set(CValue::Long(o.area->Reference()));
  }
  // The areas' first event comes before the form method's load, as in 4D: they take their port
  // and their properties there.
  for (CFormAreaObject& o : fObjects) SendTo(o, kAreaEvtUpdate);
  if (!fMethod.empty()) {
    const long saved = fHost.FormEvent();
    fHost.SetFormEvent(kFormEventLoad);
    fHost.CallMethod(fMethod, {});
    fHost.SetFormEvent(saved);
  }
  Update();
  return true;
}

void CFormWindow::DrawForm() {
  SWorld current(fWorld);
  Rect content = {0, 0, fHeight, fWidth};
  RGBColor face = {0xEEEE, 0xEEEE, 0xEEEE};
  RGBForeColor(&face);
  PaintRect(&content);
  RGBColor black = {0, 0, 0};
  RGBForeColor(&black);
}

void CFormWindow::SendTo(CFormAreaObject& o, uint16_t what, uint32_t message, uint32_t when, uint16_t modifiers,
                         Point where) {
  if (!o.area || !o.area->Reference()) return;
  SWorld current(fWorld);
  o.area->Send(what, message, when, modifiers, where);
}

void CFormWindow::Update() {
  if (!fOpen) return;
  DrawForm();
  for (CFormAreaObject& o : fObjects) SendTo(o, kAreaEvtUpdate);
}

CFormAreaObject* CFormWindow::AreaAt(short h, short v) {
  Point p;
  p.h = h;
  p.v = v;
  for (auto it = fObjects.rbegin(); it != fObjects.rend(); ++it)
    if (it->area && PtInRect(p, &it->area->AreaRect())) return &*it;
  return nullptr;
}

void CFormWindow::Run(const CFormAction& action) {
  if (!fOpen) return;
  Point where;
  where.h = (short)action.a;
  where.v = (short)action.b;
  switch (action.verb) {
    case CFormAction::kClick:
    case CFormAction::kDrag:
      if (CFormAreaObject* o = AreaAt(where.h, where.v)) {
        fFocus = o;
        // A drag is the press, then the mouse held down along the line to where it is let go:
        // what the area tracks while the button is down, it reads from there. A click is the
        // press where the mouse is, let go at the first look.
        QueueDragPath(where, action.verb == CFormAction::kDrag ? action.c : where.h,
                      action.verb == CFormAction::kDrag ? action.d : where.v, action.verb == CFormAction::kDrag);
        SendTo(*o, kAreaEvtMouseDown, 0, (uint32_t)fHost.Ticks(), action.modifiers, where);
        TLEvt_QueueMousePath(nullptr, 0);  // what the area left unread
      }
      break;
    case CFormAction::kWait:
      for (long i = 0; i < action.a && fOpen; ++i) {
        fHost.AdvanceTicks(1);
        if (fClock) fClock(1);
        for (CFormAreaObject& o : fObjects) SendTo(o, kAreaEvtIdle);
      }
      break;
    case CFormAction::kKey:
      if (fFocus) SendTo(*fFocus, kAreaEvtKeyDown, (uint32_t)(action.a & 0xFF), (uint32_t)fHost.Ticks(), action.modifiers);
      break;
    case CFormAction::kScroll:
      for (CFormAreaObject& o : fObjects) {
        if (!o.area) continue;
        Rect r = o.area->AreaRect();
        OffsetRect(&r, (short)action.a, (short)action.b);
        o.area->SetRect(r);
        SendTo(o, kAreaEvtScroll);
      }
      break;
    case CFormAction::kResize: {
      // The window grows or shrinks; areas keep their place and size, and see the new content.
      if (CFormAreaObject* o = Object(action.path)) {
        if (o->area) {
          Rect r = o->area->AreaRect();
          r.right = (short)(r.left + action.a);
          r.bottom = (short)(r.top + action.b);
          o->area->SetRect(r);
        }
      }
      break;
    }
    case CFormAction::kEdit:
      // The person opens the Edit menu: the area enables what it can do, and a disabled item
      // cannot be chosen. Undo is item 1, cut to select all items 3 to 7.
      if (fFocus) {
        SendTo(*fFocus, kAreaEvtSetupMenus, (uint32_t)(uintptr_t)fEditMenu);
        const long event = action.a;
        const MenuItemIndex item = (MenuItemIndex)(event == kAreaEvtUndo ? 1 : event - kAreaEvtUndo + 2);
        if (event >= kAreaEvtUndo && event <= kAreaEvtSelectAll && IsMenuItemEnabled((MenuRef)fEditMenu, item))
          SendTo(*fFocus, (uint16_t)event);
      }
      break;
    case CFormAction::kActivate:
    case CFormAction::kDeactivate:
      // As in 4D the areas learn of it on their next idle event, from their window's hilite state.
      HiliteWindow((WindowRef)fWindow, action.verb == CFormAction::kActivate);
      for (CFormAreaObject& o : fObjects) SendTo(o, kAreaEvtIdle);
      break;
    case CFormAction::kSnapshot:
      Update();
      if (long err = WritePNG(action.path)) fHost.AddProblem("the window could not be written to " + action.path + ": error " + std::to_string(err));
      return;
    case CFormAction::kClose:
      Close();
      return;
  }
  Update();
}

void CFormWindow::QueueDragPath(Point from, long toH, long toV, bool held) {
  SWorld current(fWorld);
  const long dh = toH - from.h, dv = toV - from.v;
  const long steps = held ? std::clamp(std::max(labs(dh), labs(dv)) / 4, 1L, 32L) : 0;
  std::vector<Point> path;
  for (long i = 0; i <= steps; ++i) {
    Point p;
    p.h = steps ? (short)(from.h + dh * i / steps) : from.h;
    p.v = steps ? (short)(from.v + dv * i / steps) : from.v;
    LocalToGlobal(&p);
    path.push_back(p);
  }
  TLEvt_QueueMousePath(path.data(), (long)path.size());
}

void CFormWindow::Close() {
  if (!fOpen) return;
  if (!fMethod.empty()) {
    const long saved = fHost.FormEvent();
    fHost.SetFormEvent(kFormEventUnload);
    fHost.CallMethod(fMethod, {});
    fHost.SetFormEvent(saved);
  }
  fOpen = false;
  for (CFormAreaObject& o : fObjects) {
    if (!o.area) continue;
    SWorld current(fWorld);
    if (o.area->Reference()) o.area->Close();
  }
  fFocus = nullptr;
}

uint32_t CFormWindow::Pixel(short h, short v) const {
  if (!fWorld) return 0;
  SWorld current(fWorld);
  RGBColor c;
  GetCPixel(h, v, &c);
  return ((uint32_t)(c.red >> 8) << 16) | ((uint32_t)(c.green >> 8) << 8) | (uint32_t)(c.blue >> 8);
}

long CFormWindow::WritePNG(const std::string& posixPath) {
  if (!fWorld) return paramErr;
  FSSpec theSpec;
  OSErr err = TLFS_MakeFSSpecFromPath(posixPath.c_str(), &theSpec);
  if (err != noErr && err != fnfErr) return err;
  GraphicsExportComponent exporter = nullptr;
  err = OpenADefaultComponent(GraphicsExporterComponentType, 'PNGf', &exporter);
  if (err == noErr) err = OSErr(GraphicsExportSetInputGWorld(exporter, fWorld));
  if (err == noErr) err = OSErr(GraphicsExportSetOutputFile(exporter, &theSpec));
  if (err == noErr) err = OSErr(GraphicsExportDoExport(exporter, nullptr));
  if (exporter) CloseComponent(exporter);
  return err;
}

// DIALOG(form): opens the form NAME.form of the database folder (the current folder), plays the
// person's steps queued for it, and closes it.
void RegisterFormWindowCommands(CHost& host) {
  host.DefineCommand(40, "DIALOG", [](CCallContext& c) {
    if (c.Count() != 1) {
      c.Fail("DIALOG takes a form name");
      return;
    }
    const std::string name = c.Value(1).AsText();
    if (c.fFailed) return;
    // A form name may be an HFS path from the database folder (":forms:Player"), in the Windows
    // host also a native path.
    std::string path = MacRomanToUTF8(name);
    if (name.find(':') != std::string::npos || name.find('\\') != std::string::npos) {
      if (PosixPathOfHostPath(name, &path) != noErr) {
        c.Fail("DIALOG: no form \"" + name + "\"");
        return;
      }
    }
    std::string text;
    if (!ReadWhole(path + ".form", &text)) {
      c.Fail("DIALOG: no form \"" + name + "\"");
      return;
    }
    const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.find_last_of('/'));
    CFormWindow window(c.Host());
    std::string why;
    if (!window.Parse(text, &why)) {
      c.Fail("DIALOG: " + name + ".form:" + why);
      return;
    }
    window.LoadMethodBeside(folder);
    CFormScript& script = FormScript(c.Host());
    window.fClock = script.clock;
    if (!window.Open()) {
      c.Fail("DIALOG: the form \"" + name + "\" could not be opened");
      return;
    }
    while (window.IsOpen() && !script.steps.empty()) {
      CFormAction step = script.steps.front();
      script.steps.pop_front();
      window.Run(step);
    }
    window.Close();
  });
}

}  // namespace tlhost
