// The web browser box: the system's browser control in a small OLE container of the program's own.
#include <windows.h>

#include <exdisp.h>
#include <mshtmhst.h>
#include <ole2.h>

#include "platform/win32/WebBrowserBox.h"
#include "platform/win32/Wide.h"

namespace mj::platform::win32 {
namespace {

// Declared by the headers but in no import library.
constexpr GUID kDocHostCommands = {0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

// The control's whole host: client site, in-place site and frame, and the document host that keeps pages silent.
// One per box; it lives as long as the control holds a reference.
class Site final : public IOleClientSite,
                   public IOleInPlaceSite,
                   public IOleInPlaceFrame,
                   public IDocHostUIHandler,
                   public IOleCommandTarget {
public:
    explicit Site(HWND box) : box_(box) {}

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
            *out = static_cast<IOleInPlaceFrame*>(this);
        else if (iid == IID_IDocHostUIHandler)
            *out = static_cast<IDocHostUIHandler*>(this);
        else if (iid == IID_IOleCommandTarget)
            *out = static_cast<IOleCommandTarget*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, for the in-place site and the frame alike
    STDMETHODIMP GetWindow(HWND* out) override {
        *out = box_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *doc = nullptr;
        GetClientRect(box_, pos);
        GetClientRect(box_, clip);
        info->fMDIApp = FALSE;
        info->hwndFrame = GetAncestor(box_, GA_ROOT);
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: no menus or tool space to share.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    // The page's active object, which gets the keys meant for the page first (Tab in its forms, Ctrl+C).
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR) override {
        if (active) active->AddRef();
        if (active_) active_->Release();
        active_ = active;
        return S_OK;
    }
    IOleInPlaceActiveObject* Active() const { return active_; }
    void Forget() { SetActiveObject(nullptr, nullptr); }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDocHostUIHandler: the browser's own behaviour, except that it asks nothing of the user.
    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_FALSE; }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
        info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override {
        return S_FALSE;
    }
    STDMETHODIMP HideUI() override { return S_OK; }
    STDMETHODIMP UpdateUI() override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
        *key = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetExternal(IDispatch** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
        *out = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
        *out = nullptr;
        return S_FALSE;
    }

    // IOleCommandTarget: a page's script error is answered "keep running" without a dialog box.
    STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return OLECMDERR_E_UNKNOWNGROUP; }
    STDMETHODIMP Exec(const GUID* group, DWORD id, DWORD, VARIANT*, VARIANT* out) override {
        if (group && *group == kDocHostCommands && id == OLECMDID_SHOWSCRIPTERROR) {
            if (out) {
                VariantClear(out);
                out->vt = VT_BOOL;
                out->boolVal = VARIANT_TRUE;
            }
            return S_OK;
        }
        return OLECMDERR_E_UNKNOWNGROUP;
    }

private:
    HWND box_;
    ULONG refs_ = 1;
    IOleInPlaceActiveObject* active_ = nullptr;
};

// What the box keeps: the browser object, through the interfaces it is driven by.
struct Browser {
    Site* site = nullptr;
    IOleObject* object = nullptr;
    IWebBrowser2* web = nullptr;

    ~Browser() {
        if (web) web->Release();
        if (object) {
            object->Close(OLECLOSE_NOSAVE);
            object->SetClientSite(nullptr);
            object->Release();
        }
        if (site) {
            site->Forget();
            site->Release();
        }
    }
};

void Fit(Browser& b, HWND box) {
    RECT r;
    GetClientRect(box, &r);
    IOleInPlaceObject* inPlace = nullptr;
    if (b.object && SUCCEEDED(b.object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
        inPlace->SetObjectRects(&r, &r);
        inPlace->Release();
    }
}

// A BSTR that is freed when it goes.
struct Bstr {
    BSTR s;
    explicit Bstr(const std::wstring& text) : s(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(s); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
};

}  // namespace

LRESULT CALLBACK WebBrowserBoxProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* b = reinterpret_cast<Browser*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    switch (msg) {
        case WM_SIZE:
            if (b) Fit(*b, w);
            return 0;
        case WM_DESTROY:
            // Closed while its window still exists, so the control can take its own windows down.
            SetWindowLongPtrW(w, GWLP_USERDATA, 0);
            delete b;
            return 0;
        default: return DefWindowProcW(w, msg, wp, lp);
    }
}

bool BrowserTakesKey(MSG& m) {
    if (m.message < WM_KEYFIRST || m.message > WM_KEYLAST) return false;
    if (m.wParam == VK_ESCAPE) return false;  // Esc closes the window, whichever control has the focus
    HWND box = EnclosingWebBrowserBox(m.hwnd);
    const auto* b = box ? reinterpret_cast<const Browser*>(GetWindowLongPtrW(box, GWLP_USERDATA)) : nullptr;
    IOleInPlaceActiveObject* active = b && b->site ? b->site->Active() : nullptr;
    return active && active->TranslateAccelerator(&m) == S_OK;
}

namespace {

// The system's browser control renders in IE 7's document mode unless the program is named under
// FEATURE_BROWSER_EMULATION; IE 11's edge mode (11001) is the newest it has. Per user, for this executable's name.
void UseModernDocumentMode() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const DWORD mode = 11001;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof mode);
    RegCloseKey(key);
}

}  // namespace

void StartWebBrowserBox(HWND box, const ControlDef& def) {
    // The control lives in a single-threaded apartment: the GUI thread's, made at the first box rather than at
    // every start.
    static const bool ole = (UseModernDocumentMode(), SUCCEEDED(OleInitialize(nullptr)));
    if (!ole) return;
    auto* b = new Browser;
    SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(b));
    // Without the system's control the box stays empty, like a page that cannot be loaded.
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&b->object))))
        return;
    b->site = new Site(box);
    b->object->SetClientSite(b->site);
    OleSetContainedObject(b->object, TRUE);
    RECT r;
    GetClientRect(box, &r);
    if (FAILED(b->object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, b->site, 0, box, &r))) return;
    if (FAILED(b->object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&b->web)))) return;
    Fit(*b, box);
    b->web->put_Offline(def.offline ? VARIANT_TRUE : VARIANT_FALSE);
    b->web->put_Silent(def.silent ? VARIANT_TRUE : VARIANT_FALSE);
    VARIANT zoom;
    VariantInit(&zoom);
    zoom.vt = VT_I4;
    zoom.lVal = def.textSize < 0 ? 0 : def.textSize > 4 ? 4 : def.textSize;
    b->web->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
    if (def.startAddress.empty()) return;
    Bstr address(Wide(def.startAddress)), frame(L"");
    VARIANT flags, target, none;
    VariantInit(&flags);
    flags.vt = VT_I4;
    flags.lVal = 0;
    VariantInit(&target);
    target.vt = VT_BSTR;
    target.bstrVal = frame.s;
    VariantInit(&none);
    b->web->Navigate(address.s, &flags, &target, &none, &none);
}

}  // namespace mj::platform::win32
