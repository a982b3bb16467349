#pragma once
/// The desktop window: an SDL2 window with an OpenGL 3.3 core context, feeding the engine's
/// input state, drawing the engine's cameras and canvases, presenting frames and taking
/// screenshots. The only part of the engine that knows SDL or GL.

#include <memory>
#include <string>

#include "platform/core/Application.h"
#include "platform/input/InputState.h"
#include "platform/math/Math.h"

namespace kl {

class DesktopWindow {
public:
    struct Options {
        int width = 540;
        int height = 960;
        std::string title = Application::ProductName();
        bool hidden = false;
        /// An OpenGL ES 3.0 context (the phone's renderer) instead of desktop GL 3.3; also asked
        /// for by KARTLINE_GLES=1 in the environment.
        bool gles = false;
    };

    DesktopWindow();
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    /// False with a message when no display can be opened.
    bool Open(const Options& options, std::string& error);
    /// Moves window events into the input state; false once the window was closed.
    bool PumpEvents(InputState& input);
    void Clear(const Color& colour);
    /// Draws the current engine's cameras and canvases into the offscreen picture.
    void Render();
    /// Shows the last rendered picture.
    void Present();
    /// Writes the last rendered picture as a PNG; false with a message naming the file.
    bool SaveScreenshot(const std::string& path, std::string& error);
    /// "renderer, GL version, samples" for logs.
    std::string Describe() const;
    /// Draw calls of the last rendered frame.
    int DrawCalls() const;
    /// Whether repeats share instanced draws (on unless KARTLINE_BATCHING=0 says otherwise).
    void SetBatching(bool on);
    /// The debug overlay over the picture: render scale, GPU and CPU frame times, draw calls and
    /// the frame-stage times. F3 or the backquote key toggles it. Builds without the desktop extras
    /// have none and say so.
    void SetDebugOverlay(bool shown);
    bool DebugOverlayShown() const;
    /// Sleeps so that frames come no faster than the target rate (-1: no limit).
    void Pace(int targetFrameRate);
    /// Seconds from a steady clock.
    static double Now();
    int Width() const;
    int Height() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kl
