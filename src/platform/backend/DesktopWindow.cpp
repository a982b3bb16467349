/*
 * Owns the SDL window, its GL context and the renderer, and turns SDL events into engine input.
 * Open builds these in order, and the destructor takes them down in reverse, also after an Open
 * that stopped halfway. A frame runs PumpEvents, Render, Present and Pace: Render draws the
 * picture and the overlay over it, Present blits it to the window and swaps, and Pace sleeps and
 * marks the start of the next frame's CPU time. The drawable size kept in Impl links them: Open
 * and resize events set it, and pointer mapping, rendering and blitting read it.
 */
#include "platform/backend/DesktopWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/GlRenderer.h"
#include "platform/core/Log.h"
#include "platform/profiling/FrameTimes.h"
#include "platform/render/DynamicResolution.h"
#include "platform/render/RenderWorld.h"
#if KARTLINE_DESKTOP_EXTRAS
#include "platform/backend/DebugOverlay.h"
#endif

// Static, so no other copy of the writer can clash with this one.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kl {

// What has been opened so far. Each handle stays null or false until its step in Open succeeds,
// which is how the destructor knows what there is to undo.
struct DesktopWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool sdlStarted = false;
    // In seconds on the clock of Now(); Pace measures the next wait from it.
    double lastPresent = 0;
    // In drawable pixels, which on a high-DPI display are more than the window's own units.
    int width = 0, height = 0;
    std::unique_ptr<gl::GlRenderer> renderer;
    bool overlayShown = false;
#if KARTLINE_DESKTOP_EXTRAS
    std::unique_ptr<gl::DebugOverlay> overlay;  // made when first shown
    // Set after a failed Init, so that the setup and its error message don't repeat on every
    // frame.
    bool overlayFailed = false;
#endif
    void DrawOverlay();
};

#if KARTLINE_DESKTOP_EXTRAS
// Runs from Render with the overlay switched on and an engine current, as the stage times come
// from that engine. The panel is made here and not in Open, so a run that never shows it pays
// nothing for it.
void DesktopWindow::Impl::DrawOverlay() {
    if (!overlay && !overlayFailed) {
        overlay = std::make_unique<gl::DebugOverlay>();
        std::string why;
        // Init needs the GL context current. An empty font path is fine: ImGui's own font is used
        // then.
        if (!overlay->Init(renderer->Fonts().Locate("DejaVuSansMono"), why)) {
            Log::Error("debug overlay: {}", why);
            overlay.reset();
            overlayFailed = true;
        }
    }
    if (!overlay) return;
    const RenderWorld& world = RenderWorld::Current();
    const gl::FrameStats& stats = renderer->Stats();
    // A time that isn't known goes in as -1: the GPU time without a timer, the CPU time while the
    // frame index is still 0.
    gl::OverlayReadings r{
        .renderScale = world.settings.renderScale,
        .dynamicResolution = DynamicResolution::IsEnabled() && DynamicResolution::IsSupportedOnPlatform(),
        .gpuTimer = world.lastFrame.gpuTimerAvailable,
        .gpuFrameTime = world.lastFrame.gpuTimerAvailable ? world.lastFrame.gpuFrameTime : -1,
        .cpuFrameTime = world.lastFrame.frameIndex > 0 ? world.lastFrame.cpuFrameTime : -1,
        .renderCpuTime = stats.renderCpuTime,
        .drawCalls = stats.drawCalls};
    // The stage times come from the engine's recorder, started once the overlay is on.
    FrameTimes& times = Engine::Current().GetSystem<FrameTimes>();
    // Asked on each draw as well as in SetDebugOverlay, which covers an overlay switched on while
    // no engine was current.
    times.Watch();
    // A total of 0 means there are no stage times to show, so stagesTimed keeps its default of
    // false.
    if (const FrameTimes::Stages& s = times.LastFrame(); s.total > 0) {
        r.stagesTimed = true;
        r.total = s.total;
        r.fixed = s.fixed;
        r.update = s.update;
        r.tweens = s.tweens;
        r.late = s.late;
        r.loading = s.loading;
        r.render = s.render;
    }
    // Goes into the renderer's picture and not the window, so it has to come before Present blits
    // that picture.
    overlay->Draw(r, renderer->PictureFramebuffer(), width, height);
}
#else
void DesktopWindow::Impl::DrawOverlay() {}
#endif

DesktopWindow::DesktopWindow() : impl_(std::make_unique<Impl>()) {}

// The order matters: the overlay and the renderer hold GL objects, so they go while the context
// still exists, then the context, its window, and SDL last.
DesktopWindow::~DesktopWindow() {
#if KARTLINE_DESKTOP_EXTRAS
    impl_->overlay.reset();
#endif
    impl_->renderer.reset();
    gl::ContextAlive() = false;
    if (impl_->context) SDL_GL_DeleteContext(impl_->context);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    if (impl_->sdlStarted) SDL_Quit();
}

// On failure it returns at once and leaves what was already made to the destructor. The message
// names the step that failed.
bool DesktopWindow::Open(const Options& options, std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // Set after SDL_Init succeeded, so the destructor doesn't call SDL_Quit for a start that
    // failed.
    impl_->sdlStarted = true;
    const char* esSetting = std::getenv("KARTLINE_GLES");
    // Either the option or the variable is enough. The variable counts when it is exactly "1"; any
    // other value leaves the option to decide.
    const bool gles = options.gles || (esSetting && std::strcmp(esSetting, "1") == 0);
    const char* wanted = gles ? "OpenGL ES 3.0" : "OpenGL 3.3";
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    impl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
    if (!impl_->window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // SDL also makes the new context current on this thread, which the GL queries and the
    // renderer's Init below depend on.
    impl_->context = SDL_GL_CreateContext(impl_->window);
    if (!impl_->context) {
        error = fmt::format("cannot create an {} context: {}", wanted, SDL_GetError());
        return false;
    }
    ++gl::ContextGeneration();
    gl::ContextAlive() = true;
    // A driver may hand out another kind of context than the one asked for. The first test is true
    // when desktop GL came for an ES request or ES for a desktop one. Epoxy gives the version as
    // ten times the major plus the minor, so 3.3 is 33 and 3.0 is 30.
    if (epoxy_is_desktop_gl() == gles || epoxy_gl_version() < (gles ? 30 : 33)) {
        error = fmt::format("{} is needed, the driver gives {} {}.{}", wanted,
                            epoxy_is_desktop_gl() ? "OpenGL" : "OpenGL ES", epoxy_gl_version() / 10,
                            epoxy_gl_version() % 10);
        return false;
    }
    SDL_GL_SetSwapInterval(1);
    // The size asked for is in window units: on a display with a scale of 2, a 540 × 960 window
    // has a drawable of 1080 × 1920, and that is the size to render at.
    SDL_GL_GetDrawableSize(impl_->window, &impl_->width, &impl_->height);
    Screen::SetSize(impl_->width, impl_->height);
    impl_->renderer = std::make_unique<gl::GlRenderer>();
    std::string why;
    if (!impl_->renderer->Init(why)) {
        error = "cannot set up the renderer: " + why;
        // Dropped, so that Render, DrawCalls and the others that test for a renderer treat it as
        // not there.
        impl_->renderer.reset();
        return false;
    }
    const char* batching = std::getenv("KARTLINE_BATCHING");
    // Off for exactly "0"; unset, empty or any other value leaves batching on.
    impl_->renderer->SetBatching(!(batching && std::strcmp(batching, "0") == 0));
    return true;
}

int DesktopWindow::DrawCalls() const {
    return impl_->renderer ? impl_->renderer->Stats().drawCalls : 0;
}

void DesktopWindow::SetBatching(bool on) {
    if (impl_->renderer) impl_->renderer->SetBatching(on);
}

// Does nothing before Open has set up the renderer. The overlay comes after RenderFrame, so it
// lies over the finished picture.
void DesktopWindow::Render() {
    if (!impl_->renderer) return;
    impl_->renderer->RenderFrame(impl_->width, impl_->height);
    if (impl_->overlayShown && Engine::HasCurrent()) impl_->DrawOverlay();
}

void DesktopWindow::SetDebugOverlay(bool shown) {
#if KARTLINE_DESKTOP_EXTRAS
    impl_->overlayShown = shown;
    // Started now, so the first frame drawn already has a frame's stage times.
    if (shown && Engine::HasCurrent()) Engine::Current().GetSystem<FrameTimes>().Watch();
#else
    // overlayShown stays false in such a build, so each press of the toggle key asks for true
    // again and repeats this warning.
    if (shown) Log::Warning("the debug overlay is not part of this build (KARTLINE_DESKTOP_EXTRAS is off)");
#endif
}

bool DesktopWindow::DebugOverlayShown() const {
    return impl_->overlayShown;
}

// Reads back the picture, encodes it to PNG in memory and then writes the file. The file isn't
// opened until the encoding has succeeded, so a failure before that leaves an existing file at the
// path untouched.
bool DesktopWindow::SaveScreenshot(const std::string& path, std::string& error) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!impl_->renderer || !impl_->renderer->ReadPicture(rgba, w, h)) {
        error = path + ": no picture was rendered to save";
        return false;
    }
    // Encoded in memory, then written with every step checked: the library's own file writer
    // ignores write errors, so a full disk would pass for a saved picture.
    std::string png;
    // The library takes a plain function pointer, so the lambda captures nothing and gets the
    // string through the context pointer. It may be called with the data in several pieces, hence
    // the append.
    const auto append = [](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    // Four bytes per pixel and no padding between rows: a picture 540 wide has a stride of 2160
    // bytes.
    if (!stbi_write_png_to_func(append, &png, w, h, 4, rgba.data(), w * 4)) {
        error = path + ": the picture could not be encoded as PNG";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = fmt::format("{}: cannot write the PNG file: {}", path, std::strerror(errno));
        return false;
    }
    // fwrite may leave bytes in the stdio buffer, so the flush is part of the test: a full disk
    // can show up there first.
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::fflush(file) == 0;
    // Kept now because fclose may overwrite errno.
    const int writeErrno = errno;
    // Closed even after a failed write, so the handle doesn't leak. Closing can itself report a
    // write error, and then errno is the one to show.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = fmt::format("{}: cannot write the PNG file: {}", path,
                            std::strerror(written ? errno : writeErrno));
        return false;
    }
    return true;
}

// Call it after Open, with the context current. Without a context glGetString gives null, which
// becomes "?".
std::string DesktopWindow::Describe() const {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return fmt::format("{} | {} | {}x MSAA | {} video", renderer ? renderer : "?", version ? version : "?",
                       impl_->renderer ? impl_->renderer->Samples() : 0, SDL_GetCurrentVideoDriver());
}

// Letters, digits and function keys map by their distance from the first of the run, so KeyCode
// must keep A to Z, Alpha0 to Alpha9 and F1 to F12 in unbroken order. SDLK_c is 2 past SDLK_a and
// becomes KeyCode::A + 2. Keys not listed give None, which PumpEvents doesn't pass on.
static KeyCode FromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        default:
            return KeyCode::None;
    }
}

bool DesktopWindow::PumpEvents(InputState& input) {
    int windowW = 1, windowH = 1;
    SDL_GetWindowSize(impl_->window, &windowW, &windowH);
    // Window coordinates (top-left origin) to screen pixels (bottom-left origin, drawable size).
    auto toScreen = [&](int x, int y) {
        // With a 540 × 960 window and a 1080 × 1920 drawable both scales are 2, and a click at
        // (10, 20) becomes (20, 1880): y is flipped in window units first, then scaled.
        const float sx = static_cast<float>(impl_->width) / static_cast<float>(windowW);
        const float sy = static_cast<float>(impl_->height) / static_cast<float>(windowH);
        return Vector2(x * sx, (windowH - y) * sy);
    };
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                // The loop goes on, so events queued behind the quit still reach the input state.
                open = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT)
                    input.PointerPressed(toScreen(e.button.x, e.button.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT)
                    input.PointerReleased(toScreen(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                input.PointerMoved(toScreen(e.motion.x, e.motion.y));
                break;
            case SDL_KEYDOWN:
                // Auto-repeat is dropped, or a held F3 would flip the overlay on and off and a
                // held Space would press the pointer again and again.
                if (!e.key.repeat) {
                    if (e.key.keysym.sym == SDLK_F3 || e.key.keysym.sym == SDLK_BACKQUOTE)
                        SetDebugOverlay(!impl_->overlayShown);
                    // The toggle key isn't swallowed: F3 reaches the input state too, while the
                    // backquote has no KeyCode here and stops.
                    const KeyCode k = FromSdl(e.key.keysym.sym);
                    if (k != KeyCode::None) input.KeyPressed(k);
                    // Space is a second finger for keyboards.
                    if (k == KeyCode::Space) input.PointerPressed(input.PointerPosition());
                }
                break;
            case SDL_KEYUP: {
                const KeyCode k = FromSdl(e.key.keysym.sym);
                if (k != KeyCode::None) input.KeyReleased(k);
                if (k == KeyCode::Space) input.PointerReleased(input.PointerPosition());
                break;
            }
            case SDL_WINDOWEVENT:
                // SDL sends this for size changes made by the program as well as by the user. The
                // drawable size is asked for again because the event carries window units.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    SDL_GL_GetDrawableSize(impl_->window, &impl_->width, &impl_->height);
                    Screen::SetSize(impl_->width, impl_->height);
                }
                break;
            default:
                break;
        }
    }
    return open;
}

void DesktopWindow::Clear(const Color& c) {
    glViewport(0, 0, impl_->width, impl_->height);
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Without a renderer there is nothing to blit, and the buffers are swapped as they are.
void DesktopWindow::Present() {
    if (impl_->renderer) impl_->renderer->BlitToWindow(impl_->width, impl_->height);
    SDL_GL_SwapWindow(impl_->window);
}

void DesktopWindow::Pace(int targetFrameRate) {
    // Zero and negative rates skip the sleep, which also keeps the division away from zero.
    if (targetFrameRate > 0) {
        const double frame = 1.0 / targetFrameRate;
        // At 60 frames a second a frame is 16.67 ms; if 5 ms have passed since the last mark,
        // 11.67 remain and the cast sleeps 11. A late frame gives a negative wait and no sleep.
        const double wait = impl_->lastPresent + frame - Now();
        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
    }
    // Taken from the clock and not advanced by one frame, so after a slow frame the following ones
    // don't rush to catch up.
    impl_->lastPresent = Now();
    // The next frame's CPU time counts from here, without the sleep.
    if (impl_->renderer) impl_->renderer->MarkFrameStart(SDL_GetPerformanceCounter());
}

double DesktopWindow::Now() {
    // The counter's frequency is fixed while the system runs, so it is asked for once.
    static const Uint64 frequency = SDL_GetPerformanceFrequency();
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(frequency);
}

int DesktopWindow::Width() const {
    return impl_->width;
}
int DesktopWindow::Height() const {
    return impl_->height;
}

}  // namespace kl
