/*
 * Sets up SDL with either a real window or an offscreen surface, and draws to both through one
 * renderer and painter. Create builds everything in order and gives back nothing on failure; after
 * that a frame loop takes input through PollEvents, draws, and calls Present. Drawing and pointer
 * input use a fixed logical screen size, while the real pixel size may change at any time, so the
 * painter is told the new scale after each change.
 */
#include "frontend/window.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <SDL_opengl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace frontend {

// Matches exact lower-case words only; on anything else it returns false and leaves *out
// untouched, so the caller's earlier choice survives.
bool ParseRendererChoice(const std::string& text, RendererChoice* out) {
    if (text == "auto")
        *out = RendererChoice::Auto;
    else if (text == "software")
        *out = RendererChoice::Software;
    else if (text == "gl")
        *out = RendererChoice::Gl;
    else
        return false;
    return true;
}

// Looks for a known name anywhere in the text, ignoring case, because drivers add details around
// it: "llvmpipe (LLVM, 256 bits)" still matches.
bool IsSoftwareRasterizer(const std::string& glRenderer) {
    std::string lower = glRenderer;
    // std::tolower needs a value that fits an unsigned char; a plain char above 127 could arrive
    // negative.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

// An explicit choice wins without a look at the driver. Auto takes GL only when the driver has a
// name and that name is no CPU rasterizer, so a failed probe, which gives an empty name, means
// software.
RendererChoice ResolveRenderer(RendererChoice asked, const std::string& glRenderer) {
    if (asked != RendererChoice::Auto) return asked;
    return glRenderer.empty() || IsSoftwareRasterizer(glRenderer) ? RendererChoice::Software
                                                                  : RendererChoice::Gl;
}

namespace {

// What the GL driver calls itself, from a hidden window of its own, so the game's window never
// becomes a GL window when it is not going to use GL. Empty when there is no GL.
std::string ProbeGlRenderer() {
    SDL_Window* probe = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) return {};
    std::string name;
    // Creating the context also makes it current, which glGetString needs in order to answer.
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        using GetString = const GLubyte*(APIENTRY*)(GLenum);
        // Fetched through SDL at run time, so the program calls no GL function by direct linking
        // here.
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        // The text belongs to the driver, so it is copied into the string before the context goes
        // away.
        if (const GLubyte* s = getString ? getString(GL_RENDERER) : nullptr)
            name = reinterpret_cast<const char*>(s);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return name;
}

// SDL_CreateRenderer takes a driver's index, not its name. The -1 for "not found" is also the
// value with which SDL picks a driver itself.
int RenderDriverIndex(const char* name) {
    for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::string(info.name) == name) return i;
    }
    return -1;
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& o, std::string* error) {
    // Each early return below destroys this half-built window; the destructor checks every handle,
    // so only what was already made is released.
    std::unique_ptr<Window> w(new Window());
    // The logical screen size, not the window's: o.width and o.height set only the real size, and
    // may differ.
    w->width_ = kScreenWidth;
    w->height_ = kScreenHeight;
    if (o.headless) {
        // No video subsystem at all: a software renderer on a surface needs no display.
        if (SDL_Init(0) != 0) {
            if (error) *error = std::string("cannot start SDL: ") + SDL_GetError();
            return nullptr;
        }
        // Set only after SDL_Init succeeds, since the destructor calls SDL_Quit on the strength of
        // it.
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
        // One non-empty display variable is enough. SDL_VIDEODRIVER lifts the check, since a
        // driver chosen by hand may need no display server.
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
        // Otherwise one tap would reach the sink twice, as a finger and as the mouse's pointer 0.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches come as touches, not as a mouse too
        w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      o.width, o.height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (!w->window_) {
            if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
            return nullptr;
        }
        SDL_SetWindowMinimumSize(w->window_, kScreenWidth / 2, kScreenHeight / 2);
        RendererChoice asked = o.renderer;
        // The environment counts only while the options leave the choice at Auto. An unset or
        // empty variable is ignored, a valid one overwrites `asked` inside this condition, and an
        // unknown word stops the start with a message.
        if (const char* env = std::getenv("QB_RENDERER");
            env && *env && asked == RendererChoice::Auto && !ParseRendererChoice(env, &asked)) {
            if (error) *error = std::string("QB_RENDERER: expected auto, software or gl, got '") + env + "'";
            return nullptr;
        }
        // A software renderer's frame goes to the window through the X server's shared memory; by
        // default SDL would send it through a GL texture instead, which on a CPU rasterizer costs
        // more than the drawing itself.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const char* sdlDriver = std::getenv("SDL_RENDER_DRIVER");
        // With index -1 and no flags SDL follows SDL_RENDER_DRIVER itself, so no probe runs and
        // glRenderer_ stays empty. A choice from the options or QB_RENDERER goes before it.
        if (sdlDriver && *sdlDriver && asked == RendererChoice::Auto) {
            w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
        } else {
            // Only Auto needs the driver's name, so an explicit choice saves the hidden window.
            if (asked == RendererChoice::Auto) w->glRenderer_ = ProbeGlRenderer();
            const RendererChoice use = ResolveRenderer(asked, w->glRenderer_);
            const int gl = RenderDriverIndex("opengl");
            // If SDL lists no "opengl" driver, -1 lets it take another accelerated one.
            if (use == RendererChoice::Gl)
                w->renderer_ = SDL_CreateRenderer(w->window_, gl >= 0 ? gl : -1, SDL_RENDERER_ACCELERATED);
            // Reached for the software choice and also when the accelerated renderer could not be
            // made, even if GL was asked for.
            if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
        }
        // Gives the SDL_RENDER_DRIVER branch the same fallback.
        if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    // One check for both ways: the headless renderer above is not tested on its own.
    if (!w->renderer_) {
        if (error) *error = std::string("cannot create a renderer: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(w->renderer_, SDL_BLENDMODE_BLEND);
    // A window scales the screen to whatever size it is given; a headless frame of the screen's
    // own size draws unscaled, pixel for pixel as it always did.
    if (w->window_ || o.width != kScreenWidth || o.height != kScreenHeight) {
        // Pictures stretched to another size are filtered, not blocky.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        // From here on drawing is in logical units, and SDL also converts mouse positions to them,
        // which is why PollEvents passes those on unchanged.
        SDL_RenderSetLogicalSize(w->renderer_, kScreenWidth, kScreenHeight);
    }
    // The painter needs the finished renderer, and FollowSize below needs the painter, so this
    // order must stay.
    w->painter_ = std::make_unique<Painter>(w->renderer_);
    if (!w->painter_->LoadFont(error)) return nullptr;
    w->FollowSize();
    return w;
}

std::string Window::rendererName() const {
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return {};
    return info.name;
}

// Takes things down in reverse: the painter uses the renderer, the renderer draws on the surface
// or window, and SDL itself goes last. The checks matter because Create may have failed at any
// step.
Window::~Window() {
    painter_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
    if (TTF_WasInit()) TTF_Quit();
    if (sdlStarted_) SDL_Quit();
}

// The real size in pixels: the surface's when headless, otherwise the renderer's output, with the
// logical size as a fallback if SDL cannot tell.
SDL_Point Window::pixelSize() const {
    SDL_Point size{kScreenWidth, kScreenHeight};
    if (surface_)
        size = {surface_->w, surface_->h};
    else if (SDL_GetRendererOutputSize(renderer_, &size.x, &size.y) != 0)
        size = {width_, height_};
    return size;
}

ScreenToWindow Window::screenToWindow() const {
    // As the renderer's logical size places the screen: as large as fits, centred.
    const SDL_Point px = pixelSize();
    ScreenToWindow m;
    // The tighter side decides. A 400x800 screen in 1000x800 pixels gets min(2.5, 1) = 1, so x is
    // (1000 - 400) / 2 = 300 and y is 0: bars left and right.
    m.scale = std::min(float(px.x) / float(width_), float(px.y) / float(height_));
    m.x = (float(px.x) - float(width_) * m.scale) * 0.5f;
    m.y = (float(px.y) - float(height_) * m.scale) * 0.5f;
    return m;
}

// Must run after every change of the real size, or the painter keeps working at the old scale. It
// needs painter_ to exist.
void Window::FollowSize() {
    painter_->SetPixelScale(screenToWindow().scale);
}

// Needs a real window; PollEvents, which calls it, returns early when headless. Desktop fullscreen
// keeps the display's mode and lets the logical size do the scaling.
void Window::ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    FollowSize();
}

// Goes by the key's letter in the user's layout, not by its position. For other keys it returns
// false and leaves *out unset.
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

// Empties the event queue into the sink. False means the user asked to quit, and events still
// queued behind that are not delivered; a headless window has no events and always says to go on.
bool Window::PollEvents(InputSink& sink) {
    if (headless()) return true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                return false;
            // The mouse is pointer 0 and only its left button presses; motion is passed on whether
            // or not a button is down.
            case SDL_MOUSEBUTTONDOWN:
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
                // Finger ids are shifted by one so that finger 0 becomes pointer 1 and does not
                // mix with the mouse. An x of 0.5 becomes half the logical width.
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
                // This event follows a resize by the user and by the program alike.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) FollowSize();
                if (onFocus && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) onFocus(true);
                if (onFocus && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) onFocus(false);
                // Both callbacks are optional. Leaving a maximised state also sends RESTORED, so
                // onVisibility(true) can come without a false before it.
                if (!onVisibility) break;
                if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                    onVisibility(false);
                else if (e.window.event == SDL_WINDOWEVENT_SHOWN ||
                         e.window.event == SDL_WINDOWEVENT_RESTORED)
                    onVisibility(true);
                break;
            case SDL_KEYDOWN: {
                // F11 is used up here and does not reach the sink. Repeats are ignored, or holding
                // the key would flip the window back and forth.
                if (e.key.keysym.sym == SDLK_F11) {
                    if (!e.key.repeat) ToggleFullscreen();
                    break;
                }
                engine::Key k;
                // k has no value until MapKey returns true, so the order of this condition
                // matters.
                if (!e.key.repeat && MapKey(e.key.keysym.sym, &k)) sink.KeyDown(k);
                break;
            }
            default:
                break;
        }
    }
    return true;
}

void Window::Present() {
    // Flushed in both modes, so what the painter still holds is in the frame before it is shown or
    // read from the surface.
    painter_->Flush();
    if (headless()) return;
    SDL_RenderPresent(renderer_);
    // The bars around a scaled screen stay black: the next frame paints only the screen, and
    // after a present a GL back buffer holds anything.
    const ScreenToWindow m = screenToWindow();
    // An offset under one pixel leaves no bar to clear. SDL_RenderClear ignores the viewport, so
    // it reaches the bars too.
    if (m.x >= 1 || m.y >= 1) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
}

// With a window, call it after drawing and before Present, which may clear the back buffer it
// reads. Headless, the surface already holds the frame and is written directly.
bool Window::SaveScreenshot(const std::string& path, std::string* error) {
    painter_->Flush();
    int rc;
    if (surface_) {
        rc = IMG_SavePNG(surface_, path.c_str());
    } else {
        // The whole window as shown, in its own pixels.
        const SDL_Point px = pixelSize();
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, px.x, px.y, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) {
            if (error) *error = SDL_GetError();
            return false;
        }
        // Read without the logical size, whose viewport would leave the bars out.
        SDL_RenderSetLogicalSize(renderer_, 0, 0);
        SDL_RenderSetViewport(renderer_, nullptr);
        SDL_RenderSetScale(renderer_, 1, 1);
        // A null rectangle reads the current viewport, now the full output; the format matches the
        // surface made above.
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch);
        // Put back at once, or the next frame would be drawn unscaled in the corner.
        SDL_RenderSetLogicalSize(renderer_, width_, height_);
        rc = IMG_SavePNG(s, path.c_str());
        SDL_FreeSurface(s);
    }
    // Either branch leaves its result in rc, where 0 means the PNG was written.
    if (rc != 0) {
        if (error) *error = std::string("cannot write ") + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace frontend
