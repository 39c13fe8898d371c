/*
 * Keeps one frame-sized texture for the object's lifetime and refills it on each draw. The
 * constructor also sets context state that draw does not set again: texturing on, depth test and
 * blending off, and a black clear colour. Other code that changes any of these in the same context
 * changes the picture. The context must be current in the constructor, draw and the destructor.
 */
#include "platform/desktop/Presenter.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>

namespace racer {

namespace {

// Debug builds stop at the first GL error, named by the block that caused it.
void checkGl([[maybe_unused]] const char* block) {
#ifndef NDEBUG
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::fprintf(stderr, "OpenGL error 0x%x after %s\n", error, block);
        std::abort();
    }
#endif
}

}  // namespace

Presenter::Presenter(const std::array<std::uint32_t, 256>& paletteRgba) : rgba_(paletteRgba) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The null pointer only reserves storage, which draw's glTexSubImage2D then fills.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFrameWidth, kFrameHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
    checkGl("creating the frame texture");
}

Presenter::~Presenter() {
    glDeleteTextures(1, &texture_);
}

void Presenter::draw(const FramePixels& frame, DisplayMode mode, int windowWidth,
                     int windowHeight) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba_.convert(frame).data());
    const GLint filter = isSmoothed(mode) ? GL_LINEAR : GL_NEAREST;
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete, so a filter must be set before drawing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    checkGl("uploading the frame");

    glViewport(0, 0, windowWidth, windowHeight);
    // The clear ignores the viewport, so it blackens the bars around the picture too.
    glClear(GL_COLOR_BUFFER_BIT);
    const Viewport picture = pictureViewport(mode, windowWidth, windowHeight);
    // GL counts viewport rows from the bottom of the window.
    glViewport(picture.x, windowHeight - picture.y - picture.height, picture.width, picture.height);
    // Texture row 0 is frame row 0, shown at the top.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0F, 1.0F);
    glVertex2f(-1.0F, -1.0F);
    glTexCoord2f(1.0F, 1.0F);
    glVertex2f(1.0F, -1.0F);
    glTexCoord2f(1.0F, 0.0F);
    glVertex2f(1.0F, 1.0F);
    glTexCoord2f(0.0F, 0.0F);
    glVertex2f(-1.0F, 1.0F);
    glEnd();
    checkGl("drawing the frame");
}

}  // namespace racer
