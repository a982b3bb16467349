// The canvases' part of the GL renderer: images, fills, raw images and texts, batched by texture.

#include <algorithm>
#include <cmath>

#include "platform/backend/GlRenderer.h"
#include "platform/core/Engine.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/TextLayout.h"

namespace kl::gl {
namespace {

// Own-space points of an element to screen pixels through three of its screen corners.
struct ScreenMap {
    Rect rect;
    Vector2 origin, alongX, alongY;
    // Corner 0 is the origin, corner 3 lies along the width and corner 1 along the height. Keeping
    // edge vectors instead of a box lets rotated and skewed elements map correctly.
    ScreenMap(const Rect& r, const Quad2& q)
        : rect(r), origin(q[0]), alongX(q[3] - q[0]), alongY(q[1] - q[0]) {}
    // Turns the point into fractions of the rectangle and walks that far along both edges. With x
    // from -100 and a width of 200, p.x = 0 gives u = 0.5. A side of zero length gives 0 instead
    // of a division by zero.
    Vector2 operator()(Vector2 p) const {
        const float u = rect.width != 0 ? (p.x - rect.x) / rect.width : 0;
        const float v = rect.height != 0 ? (p.y - rect.y) / rect.height : 0;
        return origin + alongX * u + alongY * v;
    }
};

}  // namespace

// The open run has to be closed before the fields change, because EndUiRun stamps it with the
// current texture and mode.
void GlRenderer::SetUiTexture(GLuint texture, bool alphaOnly) {
    if (texture == uiTexture_ && alphaOnly == uiAlphaOnly_) return;
    EndUiRun();
    uiTexture_ = texture;
    uiAlphaOnly_ = alphaOnly;
}

// Records the vertices added since the last run ended; with 18 in the batch and a start of 12 the
// run is {12, 6}. An empty stretch adds no run, so switching textures without drawing costs
// nothing.
void GlRenderer::EndUiRun() {
    if (uiBatch_.size() > uiRunStart_)
        uiRuns_.push_back({uiTexture_, uiAlphaOnly_, uiRunStart_, uiBatch_.size() - uiRunStart_});
    uiRunStart_ = uiBatch_.size();
}

// Takes the corners in order around the quad and splits it along the diagonal from 0 to 2.
void GlRenderer::PushQuad(const UiVertex* v) {
    const UiVertex six[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
    uiBatch_.insert(uiBatch_.end(), six, six + 6);
}

// Works in two phases: first every item becomes vertices and runs, then all is uploaded and drawn.
// Glyphs and textures are loaded during the first phase, so their texture binds cannot disturb the
// draws. Only neighbouring items share a run, which keeps the collected order and thus what covers
// what.
void GlRenderer::DrawUi(int width, int height) {
    EventSystem* events = Engine::Current().FindSystem<EventSystem>();
    if (!events) return;
    uiWidth_ = width;
    uiHeight_ = height;
    uiTexture_ = 0;
    uiAlphaOnly_ = false;
    uiBatch_.clear();
    uiRuns_.clear();
    uiRunStart_ = 0;
    events->CollectDrawList(uiItems_);
    for (const UIDrawItem& item : uiItems_) {
        const Graphic* g = item.graphic;
        const Color c = g->DrawColor();
        if (c.a <= 0.001f) continue;
        const Rect rect = g->GetRectTransform()->GetRect();
        const ScreenMap map(rect, item.screen);
        if (const auto* image = dynamic_cast<const Image*>(g)) {
            SetUiTexture(image->sprite ? TextureOf(*image->sprite) : whiteTexture_, false);
            uiGeometry_.clear();
            image->BuildGeometry(uiGeometry_);
            for (const UIVertex& v : uiGeometry_) {
                const Vector2 p = map(v.position);
                // The image's geometry goes in without PushQuad, so it must already be a list of
                // whole triangles.
                uiBatch_.push_back({p.x, p.y, v.uv.x, v.uv.y, c.r, c.g, c.b, c.a});
            }
        } else if (const auto* raw = dynamic_cast<const RawImage*>(g)) {
            SetUiTexture(raw->texture ? TextureOf(*raw->texture) : whiteTexture_, false);
            const Rect uv = raw->uvRect;
            const Vector2 bl = map(rect.Min()), tl = map({rect.x, rect.y + rect.height}),
                          tr = map(rect.Max()), br = map({rect.x + rect.width, rect.y});
            const UiVertex quad[4] = {{bl.x, bl.y, uv.x, uv.y, c.r, c.g, c.b, c.a},
                                      {tl.x, tl.y, uv.x, uv.y + uv.height, c.r, c.g, c.b, c.a},
                                      {tr.x, tr.y, uv.x + uv.width, uv.y + uv.height, c.r, c.g, c.b, c.a},
                                      {br.x, br.y, uv.x + uv.width, uv.y, c.r, c.g, c.b, c.a}};
            PushQuad(quad);
        } else if (const auto* text = dynamic_cast<const Text*>(g)) {
            DrawText(*text, item);
        }
    }
    EndUiRun();
    textLayouts_.EndFrame();
    if (uiRuns_.empty()) return;

    // One upload for the whole frame's canvases, then a draw per run of one texture.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's coverage adds up properly: 0.5 drawn over 0.5
    // gives 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    ui_.Use();
    glUniform2f(ui_.Uniform("uScreen"), static_cast<float>(uiWidth_), static_cast<float>(uiHeight_));
    glUniform1i(ui_.Uniform("uTex"), 0);
    const GLint alphaOnly = ui_.Uniform("uAlphaOnly");
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao_);
    // The stride makes the returned base count in UiVertex, so it can be added to a run's first
    // vertex: base 600 and first 12 draw from 612.
    const size_t base = uiBuffer_.Upload(uiBatch_.data(), uiBatch_.size(), sizeof(UiVertex));
    for (const UiRun& run : uiRuns_) {
        glUniform1f(alphaOnly, run.alphaOnly ? 1.0f : 0.0f);
        // A texture that could not be made is 0 here, and the element is then drawn in its plain
        // colour.
        glBindTexture(GL_TEXTURE_2D, run.texture ? run.texture : whiteTexture_);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(base + run.first), static_cast<GLsizei>(run.count));
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

// Picks an atlas near the text's size on screen, lays out in atlas pixels, and scales back by k to
// the element's own units before mapping to the screen.
void GlRenderer::DrawText(const Text& text, const UIDrawItem& item) {
    if (text.text.empty()) return;
    const Rect rect = text.GetRectTransform()->GetRect();
    const ScreenMap map(rect, item.screen);
    // Measured along the bottom edge, so canvas scale and rotation are accounted for. A width of
    // 200 covering 400 pixels gives 2, so font size 14 asks for about 28 pixels; at exactly 28, k
    // is 0.5.
    const float pxPerUnit = glm::length(item.screen[3] - item.screen[0]) / std::max(rect.width, 1e-3f);
    const int px = TextPixelSize(static_cast<float>(text.fontSize) * pxPerUnit);
    GlyphAtlas* atlas = fonts_.Atlas(text.font, text.fontStyle == FontStyle::Bold, px);
    if (!atlas) return;
    const float k = static_cast<float>(text.fontSize) / static_cast<float>(px);  // own units per atlas pixel

    // Lines, wrapped at spaces when the text is wider than its rectangle; laid out again only when
    // the text, its font or its width changed.
    const std::vector<TextLine>& lines =
        textLayouts_.Lines(&text, text.text, atlas, rect.width / k,
                           text.horizontalOverflow == HorizontalWrapMode::Wrap, [atlas](uint32_t cp) {
                               const Glyph* glyph = atlas->Get(cp);
                               return glyph ? static_cast<float>(glyph->advance) : -1.0f;
                           });

    const float lineHeight = static_cast<float>(atlas->LineSkip()) * text.lineSpacing * k;
    // The line step counts only between lines, and the last one adds the font's full height: three
    // lines with a step of 20 and a height of 18 make 58.
    const float blockHeight =
        lineHeight * static_cast<float>(lines.size() - 1) + static_cast<float>(atlas->Height()) * k;
    const int anchor = static_cast<int>(text.alignment);
    // Alignments are numbered row by row, three to a row: 5 gives column 2 and row 1, which is
    // right and middle.
    const int column = anchor % 3, row = anchor / 3;
    float top = rect.y + rect.height;  // upper
    // Y grows upwards and top is the block's upper edge. In a rectangle from 0 to 100, a block of
    // 40 starts at 70 and ends at 30.
    if (row == 1) top = rect.y + (rect.height + blockHeight) * 0.5f;
    if (row == 2) top = rect.y + blockHeight;

    SetUiTexture(atlas->Texture(), true);
    const float inv = 1.0f / static_cast<float>(GlyphAtlas::kSize);
    auto emit = [&](Vector2 offset, const Color& c) {
        float lineTop = top;
        for (const TextLine& line : lines) {
            const float w = line.width * k;
            float x = rect.x;
            if (column == 1) x = rect.x + (rect.width - w) * 0.5f;
            if (column == 2) x = rect.x + rect.width - w;
            for (uint32_t cp : line.chars) {
                const Glyph* glyph = atlas->Get(cp);
                // A character without a glyph takes no room, while one without a picture still
                // moves x by its advance below.
                if (!glyph) continue;
                if (glyph->w > 0) {
                    const float x0 = x + offset.x, x1 = x0 + static_cast<float>(glyph->w) * k;
                    const float y1 = lineTop + offset.y, y0 = y1 - static_cast<float>(glyph->h) * k;
                    const float u0 = static_cast<float>(glyph->x) * inv,
                                u1 = static_cast<float>(glyph->x + glyph->w) * inv;
                    // The atlas keeps a glyph's top row at the smaller v, so v0 goes to the upper
                    // corners and v1 to the lower ones.
                    const float v0 = static_cast<float>(glyph->y) * inv,
                                v1 = static_cast<float>(glyph->y + glyph->h) * inv;
                    const Vector2 bl = map({x0, y0}), tl = map({x0, y1}), tr = map({x1, y1}),
                                  br = map({x1, y0});
                    const UiVertex quad[4] = {{bl.x, bl.y, u0, v1, c.r, c.g, c.b, c.a},
                                              {tl.x, tl.y, u0, v0, c.r, c.g, c.b, c.a},
                                              {tr.x, tr.y, u1, v0, c.r, c.g, c.b, c.a},
                                              {br.x, br.y, u1, v1, c.r, c.g, c.b, c.a}};
                    PushQuad(quad);
                }
                x += static_cast<float>(glyph->advance) * k;
            }
            lineTop -= lineHeight;
        }
    };
    const Color colour = text.DrawColor();
    // The shadow goes first so that the text covers it, and its alpha is multiplied by the text's
    // so that both fade together.
    if (text.shadowColor.a > 0)
        emit(text.shadowOffset, text.shadowColor.WithAlpha(text.shadowColor.a * colour.a));
    emit({0, 0}, colour);
}

}  // namespace kl::gl
