/*
 * Opens SDL either with a visible window or with an off-screen surface, and passes its events on
 * to a sink. A non-null surface is what marks the headless mode everywhere else. Create fills the
 * object step by step, so an early return hands a half-built one to the destructor, which releases
 * only what exists. After that each frame is polled, drawn through the painter and presented.
 */
#include "frontend/window.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdlib>

namespace frontend {

// Each failure returns null and writes its reason only if the caller passed an error string.
std::unique_ptr<Window> Window::Create(const WindowOptions& o, std::string* error) {
    std::unique_ptr<Window> w(new Window());
    // The window is not created resizable, so these sizes stay valid for scaling touches and
    // reading back screenshots.
    w->width_ = o.width;
    w->height_ = o.height;
    if (o.headless) {
        // No video subsystem at all: a software renderer on a surface needs no display.
        if (SDL_Init(0) != 0) {
            if (error) *error = std::string("cannot start SDL: ") + SDL_GetError();
            return nullptr;
        }
        // Set only after SDL_Init succeeded, since the destructor calls SDL_Quit on the strength
        // of it.
        w->sdlStarted_ = true;
        w->surface_ = SDL_CreateRGBSurfaceWithFormat(0, o.width, o.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!w->surface_) {
            if (error) *error = std::string("cannot create the frame surface: ") + SDL_GetError();
            return nullptr;
        }
        w->renderer_ = SDL_CreateSoftwareRenderer(w->surface_);
    } else {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // An empty variable counts as unset for the two displays. SDL_VIDEODRIVER passes the check
        // by merely being set, because it can select a driver that needs neither of them.
        if ((!display || !*display) && (!wayland || !*wayland) && !std::getenv("SDL_VIDEODRIVER")) {
            if (error)
                *error = "no display available (DISPLAY is not set); run with --headless or under xvfb-run";
            return nullptr;
        }
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            if (error)
                *error = std::string("no display available: ") + SDL_GetError() + "; run with --headless";
            return nullptr;
        }
        w->sdlStarted_ = true;
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches come as touches, not as a mouse too
        w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      o.width, o.height, SDL_WINDOW_SHOWN);
        if (!w->window_) {
            if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
            return nullptr;
        }
        // Index -1 lets SDL pick the first driver that fits. The software renderer is tried only
        // when that fails, and the check below covers both attempts as well as the headless
        // renderer.
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
        if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!w->renderer_) {
        if (error) *error = std::string("cannot create a renderer: ") + SDL_GetError();
        return nullptr;
    }
    // Without blending, translucent fills would overwrite what lies under them instead of mixing
    // with it.
    SDL_SetRenderDrawBlendMode(w->renderer_, SDL_BLENDMODE_BLEND);
    w->painter_ = std::make_unique<Painter>(w->renderer_);
    if (!w->painter_->LoadFont(error)) return nullptr;
    return w;
}

// The order matters: the painter was given the renderer, so it goes first, and the renderer goes
// before the surface or window it draws into. The libraries shut down last, the font library ahead
// of SDL itself.
Window::~Window() {
    painter_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
    if (TTF_WasInit()) TTF_Quit();
    if (sdlStarted_) SDL_Quit();
}

// Leaves out untouched when it returns false, so a caller may read the key only after a true
// result.
bool MapKey(SDL_Keycode code, engine::Key* out) {
    using engine::Key;
    switch (code) {
        case SDLK_SPACE:
            *out = Key::Space;
            return true;
        case SDLK_m:
            *out = Key::M;
            return true;
        case SDLK_t:
            *out = Key::T;
            return true;
        case SDLK_l:
            *out = Key::L;
            return true;
        case SDLK_w:
            *out = Key::W;
            return true;
        case SDLK_u:
            *out = Key::U;
            return true;
        case SDLK_p:
            *out = Key::P;
            return true;
        case SDLK_s:
            *out = Key::S;
            return true;
        case SDLK_1:
            *out = Key::Num1;
            return true;
        case SDLK_g:
            *out = Key::G;
            return true;
        case SDLK_a:
            *out = Key::A;
            return true;
        case SDLK_z:
            *out = Key::Z;
            return true;
        case SDLK_b:
            *out = Key::B;
            return true;
        case SDLK_j:
            *out = Key::J;
            return true;
        case SDLK_ESCAPE:
            *out = Key::Escape;
            return true;
        default:
            return false;
    }
}

bool Window::PollEvents(InputSink& sink) {
    // A headless window has no events to wait for and never asks to close.
    if (headless()) return true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                // Returns at once, leaving any later events in the queue undelivered.
                return false;
            case SDL_MOUSEBUTTONDOWN:
                // The mouse is pointer 0 and only its left button presses or releases. Motion is
                // forwarded even with no button held, so the sink must tell hovering from dragging
                // itself.
                if (e.button.button == SDL_BUTTON_LEFT)
                    sink.PointerDown(float(e.button.x), float(e.button.y), 0);
                break;
            case SDL_MOUSEMOTION:
                sink.PointerMove(float(e.motion.x), float(e.motion.y), 0);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT)
                    sink.PointerUp(float(e.button.x), float(e.button.y), 0);
                break;
            // Touches come normalised to the window; each finger is its own pointer.
            case SDL_FINGERDOWN:
                // Finger ids are shifted by one to keep finger 0 apart from the mouse's pointer 0.
                // On a window 540 wide, a touch at 0.5 lands at x 270.
                sink.PointerDown(e.tfinger.x * float(width_), e.tfinger.y * float(height_),
                                 1 + int(e.tfinger.fingerId));
                break;
            case SDL_FINGERMOTION:
                sink.PointerMove(e.tfinger.x * float(width_), e.tfinger.y * float(height_),
                                 1 + int(e.tfinger.fingerId));
                break;
            case SDL_FINGERUP:
                sink.PointerUp(e.tfinger.x * float(width_), e.tfinger.y * float(height_),
                               1 + int(e.tfinger.fingerId));
                break;
            case SDL_WINDOWEVENT:
                if (onFocus && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) onFocus(true);
                if (onFocus && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) onFocus(false);
                // This break leaves the whole case, which is why focus is handled above it: focus
                // changes still arrive when nobody listens for visibility.
                if (!onVisibility) break;
                if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                    onVisibility(false);
                else if (e.window.event == SDL_WINDOWEVENT_SHOWN ||
                         e.window.event == SDL_WINDOWEVENT_RESTORED)
                    onVisibility(true);
                break;
            case SDL_KEYDOWN: {
                engine::Key k;
                // Repeats are dropped, so a held key gives one KeyDown. The key is read only if
                // MapKey filled it.
                if (!e.key.repeat && MapKey(e.key.keysym.sym, &k)) sink.KeyDown(k);
                break;
            }
            default:
                break;
        }
    }
    return true;
}

// Flushes the painter before the frame is shown. Headless there is nothing to swap, as the
// renderer's target is the surface itself.
void Window::Present() {
    painter_->Flush();
    if (!headless()) SDL_RenderPresent(renderer_);
}

// Headless, the surface is saved directly; with a window, the pixels are first copied back from
// the renderer. That copy has to happen before Present, because the back buffer's contents are
// undefined afterwards.
bool Window::SaveScreenshot(const std::string& path, std::string* error) {
    painter_->Flush();
    int rc;
    if (surface_) {
        rc = IMG_SavePNG(surface_, path.c_str());
    } else {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) {
            if (error) *error = SDL_GetError();
            return false;
        }
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch);
        rc = IMG_SavePNG(s, path.c_str());
        // Freed before the result is checked, so a failed write releases the copy too.
        SDL_FreeSurface(s);
    }
    if (rc != 0) {
        if (error) *error = std::string("cannot write ") + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace frontend
