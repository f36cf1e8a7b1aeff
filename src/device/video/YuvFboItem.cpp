#include "device/video/YuvFboItem.h"

#include "device/video/RenderedFrameCounter.h"

#include <QtCore/QMap>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtOpenGL/QOpenGLShaderProgram>
#include <QtGui/QOpenGLFunctions>

namespace {

// x, y, u, v per vertex. Texture row 0 (the frame's first row) sits at
// v = 0 at the framebuffer's bottom; Qt Quick shows an OpenGL framebuffer
// object with its bottom row at the top of the item, so the first row ends up
// at the top as in the other items.
constexpr float kVertices[] = {
    -1.0f, -1.0f, 0.0f, 0.0f, //
    1.0f,  -1.0f, 1.0f, 0.0f, //
    -1.0f, 1.0f,  0.0f, 1.0f, //
    1.0f,  1.0f,  1.0f, 1.0f, //
};
constexpr int kVertexStride = 4 * sizeof(float);

constexpr char kVertexSource[] = R"(#version 120
attribute vec2 aPos;
attribute vec2 aTexCoord;
varying vec2 vTexCoord;
void main()
{
    gl_Position = vec4(aPos, 0.0, 1.0);
    vTexCoord = aTexCoord;
}
)";

// Full-range BT.601; the 8-bit colour buffer clamps each channel on store.
constexpr char kFragmentSource[] = R"(#version 120
varying vec2 vTexCoord;
uniform sampler2D texY;
uniform sampler2D texU;
uniform sampler2D texV;
uniform float brightness;
uniform float saturation;
void main()
{
    float y = texture2D(texY, vTexCoord).r;
    float u = texture2D(texU, vTexCoord).r - 0.5;
    float v = texture2D(texV, vTexCoord).r - 0.5;
    y = clamp(y + brightness, 0.0, 1.0);
    u *= saturation;
    v *= saturation;
    gl_FragColor = vec4(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u, 1.0);
}
)";

} // namespace

class YuvFboRenderer : public QQuickFramebufferObject::Renderer, protected QOpenGLFunctions
{
public:
    YuvFboRenderer();
    ~YuvFboRenderer() override;

protected:
    void render() override;
    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override;
    void synchronize(QQuickFramebufferObject *item) override;

private:
    void uploadPlane(GLuint texture, const QByteArray &bytes, int width, int height);

    QOpenGLShaderProgram m_program;
    GLuint m_textures[3] = {0, 0, 0};
    QMap<GLuint, int> m_textureWidths;
    QMap<GLuint, int> m_textureHeights;
    YuvFrameCopy m_frame;
    QPointer<YuvFboItem> m_item;
    float m_brightness = 0.0f;
    float m_saturation = 1.0f;
    bool m_newFrame = false;
    RenderedFrameCounter m_counter;
};

YuvFboRenderer::YuvFboRenderer()
{
    initializeOpenGLFunctions();
    glGenTextures(3, m_textures);
    for (GLuint texture : m_textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const bool vertexOk = m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexSource);
    const bool fragmentOk = m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentSource);
    if (!vertexOk || !fragmentOk || !m_program.link())
        qWarning() << "YuvFboItem: video shader program failed:" << m_program.log();
    m_counter.start();
}

YuvFboRenderer::~YuvFboRenderer() { glDeleteTextures(3, m_textures); }

QOpenGLFramebufferObject *YuvFboRenderer::createFramebufferObject(const QSize &size)
{
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    return new QOpenGLFramebufferObject(size, format);
}

void YuvFboRenderer::synchronize(QQuickFramebufferObject *fboItem)
{
    auto *item = static_cast<YuvFboItem *>(fboItem);
    m_item = item;
    m_brightness = float(item->m_brightness);
    m_saturation = float(item->m_saturation);
    QMutexLocker locker(&item->m_frameMutex);
    if (item->m_frameDirty) {
        m_frame = item->m_latestFrame;
        item->m_frameDirty = false;
        m_newFrame = m_frame.width >= 1 && m_frame.height >= 1 && !m_frame.Y.isEmpty();
        if (m_newFrame)
            ++item->m_drawnFrameCount;
    }
}

void YuvFboRenderer::uploadPlane(GLuint texture, const QByteArray &bytes, int width, int height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (m_textureWidths.value(texture, -1) != width || m_textureHeights.value(texture, -1) != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
        m_textureWidths.insert(texture, width);
        m_textureHeights.insert(texture, height);
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, bytes.constData());
}

void YuvFboRenderer::render()
{
    const QSize size = framebufferObject()->size();
    glViewport(0, 0, size.width(), size.height());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_frame.width < 1 || m_frame.height < 1 || m_frame.Y.isEmpty() || m_frame.U.isEmpty()
        || m_frame.V.isEmpty())
        return;

    const int cw = YuvFrameCopy::chromaWidth(m_frame.width);
    const int ch = YuvFrameCopy::chromaHeight(m_frame.height);
    uploadPlane(m_textures[0], m_frame.Y, m_frame.width, m_frame.height);
    uploadPlane(m_textures[1], m_frame.U, cw, ch);
    uploadPlane(m_textures[2], m_frame.V, cw, ch);

    m_program.bind();
    const char *samplers[3] = {"texY", "texU", "texV"};
    for (int unit = 0; unit < 3; ++unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, m_textures[unit]);
        m_program.setUniformValue(samplers[unit], unit);
    }
    glActiveTexture(GL_TEXTURE0);
    m_program.setUniformValue("brightness", m_brightness);
    m_program.setUniformValue("saturation", m_saturation);

    const int position = m_program.attributeLocation("aPos");
    const int texCoord = m_program.attributeLocation("aTexCoord");
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_program.enableAttributeArray(position);
    m_program.enableAttributeArray(texCoord);
    m_program.setAttributeArray(position, GL_FLOAT, kVertices, 2, kVertexStride);
    m_program.setAttributeArray(texCoord, GL_FLOAT, kVertices + 2, 2, kVertexStride);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (m_newFrame && m_item) {
        m_counter.countFrame(m_item);
        m_newFrame = false;
    }
    m_program.disableAttributeArray(position);
    m_program.disableAttributeArray(texCoord);
    m_program.release();
}

YuvFboItem::YuvFboItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
{
}

YuvFboItem::~YuvFboItem() = default;

QQuickFramebufferObject::Renderer *YuvFboItem::createRenderer() const { return new YuvFboRenderer; }

void YuvFboItem::setBrightness(qreal brightness)
{
    if (!VideoAdjust::assignClamped(m_brightness, brightness, VideoAdjust::kMinBrightness,
                                    VideoAdjust::kMaxBrightness))
        return;
    Q_EMIT brightnessChanged();
    update();
}

void YuvFboItem::setSaturation(qreal saturation)
{
    if (!VideoAdjust::assignClamped(m_saturation, saturation, VideoAdjust::kMinSaturation,
                                    VideoAdjust::kMaxSaturation))
        return;
    Q_EMIT saturationChanged();
    update();
}

void YuvFboItem::present(int w, int h, const uint8_t *y, int strideY, const uint8_t *u, int strideU,
                         const uint8_t *v, int strideV)
{
    YuvFrameCopy frame = YuvFrameCopy::copy(w, h, y, strideY, u, strideU, v, strideV);
    if (!frame.isValid())
        return;
    {
        QMutexLocker locker(&m_frameMutex);
        m_latestFrame = std::move(frame);
        m_frameDirty = true;
    }
    update();
}

void YuvFboItem::clearFrame()
{
    {
        QMutexLocker locker(&m_frameMutex);
        m_latestFrame = {};
        m_frameDirty = true;
    }
    if (VideoAdjust::isNonZero(m_renderedFps)) {
        m_renderedFps = 0.0;
        Q_EMIT renderedFpsChanged();
    }
    update();
}

void YuvFboItem::updateRenderedFps(double fps)
{
    if (qFuzzyCompare(fps, m_renderedFps))
        return;
    m_renderedFps = fps;
    logRendererCadence("opengl", this, -1, fps);
    Q_EMIT renderedFpsChanged();
}
