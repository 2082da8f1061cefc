// The desktop window: an SDL window with its renderer, or (headless) a software renderer drawing
// into a surface so that frames and screenshots need no display. It turns mouse, touch and
// keyboard events into calls on an InputSink; what they mean is up to the sink.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/input.h"
#include "frontend/painter.h"

namespace frontend {

class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void PointerDown(float x, float y, int pointerId) = 0;
    virtual void PointerMove(float x, float y, int pointerId) = 0;
    virtual void PointerUp(float x, float y, int pointerId) = 0;
    virtual void KeyDown(engine::Key key) = 0;
};

// Which renderer draws a window. Auto takes the GL renderer on a real GPU and SDL's software
// renderer when the GL driver is itself a software rasterizer: Mesa's GL on the CPU costs twice
// the software renderer's time for the same frame. QB_RENDERER=software|gl (or the play option)
// forces one; SDL_RENDER_DRIVER, when set, is left to SDL.
enum class RendererChoice { Auto, Software, Gl };
// "auto", "software" or "gl"; false for anything else.
bool ParseRendererChoice(const std::string& text, RendererChoice* out);
// True when a GL_RENDERER string names a rasterizer that runs on the CPU (llvmpipe, softpipe,
// swrast).
bool IsSoftwareRasterizer(const std::string& glRenderer);
// The renderer to create: Gl only when asked for, or on Auto when the GL driver is not a
// software rasterizer (an empty name means no GL at all).
RendererChoice ResolveRenderer(RendererChoice asked, const std::string& glRenderer);

// The game's screen: every view lays itself out in these units, and the window shows it scaled
// to its own size with the aspect kept (bars on the sides or above and below when the window's
// shape differs).
constexpr int kScreenWidth = 540, kScreenHeight = 960;

// Where a point of the game's screen shows in the window: window = screen * scale + offset.
struct ScreenToWindow {
    float scale = 1, x = 0, y = 0;
};

struct WindowOptions {
    // The window's (or the headless frame's) size in pixels.
    int width = kScreenWidth;
    int height = kScreenHeight;
    bool headless = false;
    std::string title = "Quillbarrow";
    // Auto unless QB_RENDERER says otherwise.
    RendererChoice renderer = RendererChoice::Auto;
};

class Window {
public:
    // Null with a one-line reason when there is no display (and headless was not asked for), or
    // when the font is missing.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The game's screen size, which views lay out in (not the window's pixels).
    int width() const { return width_; }
    int height() const { return height_; }
    // The window's size in pixels now (the player may resize it, or F11 make it fullscreen).
    SDL_Point pixelSize() const;
    ScreenToWindow screenToWindow() const;
    bool headless() const { return surface_ != nullptr; }
    Painter& painter() { return *painter_; }
    // The SDL renderer's name ("software", "opengl", ...) and, when GL was asked about, what the
    // GL driver called itself.
    std::string rendererName() const;
    const std::string& glRenderer() const { return glRenderer_; }

    // Handles pending events; false once the player closed the window. F11 switches between
    // the window and fullscreen; pointer positions reach the sink in screen units.
    bool PollEvents(InputSink& sink);
    // Called with false when the window is hidden or minimised and with true when it is shown
    // again (the social layer's visibility callback follows it).
    std::function<void(bool shown)> onVisibility;
    // Called with false when the window loses the input focus and with true when it gains it.
    std::function<void(bool hasFocus)> onFocus;
    // Shows the frame (a window) or keeps it in the surface (headless).
    void Present();
    // Writes the last drawn frame as a PNG. Call after drawing and before Present.
    bool SaveScreenshot(const std::string& path, std::string* error);

private:
    Window() = default;
    // After a resize: texts are rendered for the pixels they cover.
    void FollowSize();
    void ToggleFullscreen();
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Painter> painter_;
    int width_ = 0, height_ = 0;
    bool sdlStarted_ = false;
    std::string glRenderer_;
};

// Maps an SDL key to a development key of the battle; false for keys the game does not use.
bool MapKey(SDL_Keycode code, engine::Key* out);

}  // namespace frontend
