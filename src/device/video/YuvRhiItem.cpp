#include "device/video/YuvRhiItem.h"

#include "device/video/RenderedFrameCounter.h"

#include <QtCore/QFile>
#include <QtCore/QMutexLocker>
#include <QtGui/rhi/qrhi.h>
#include <QtQuick/QQuickRhiItemRenderer>

namespace {

constexpr char kVertexShaderPath[] = ":/shaders/src/shaders/yuvrhi.vert.qsb";
constexpr char kFragmentShaderPath[] = ":/shaders/src/shaders/yuvrhi.frag.qsb";

// x, y, u, v per vertex; one triangle strip over the whole target, the
// frame's first row at the top.
constexpr float kVertices[] = {
    -1.0f, -1.0f, 0.0f, 1.0f, //
    1.0f,  -1.0f, 1.0f, 1.0f, //
    -1.0f, 1.0f,  0.0f, 0.0f, //
    1.0f,  1.0f,  1.0f, 0.0f, //
};
constexpr quint32 kVertexStride = 4 * sizeof(float);
constexpr quint32 kUniformBytes = 4 * sizeof(float);
static_assert(sizeof(kVertices) == 64);

QShader loadShader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Failed to open RHI shader:" << path << file.errorString();
        return {};
    }
    return QShader::fromSerialized(file.readAll());
}

} // namespace

class YuvRhiRenderer : public QQuickRhiItemRenderer
{
public:
    ~YuvRhiRenderer() override = default;

protected:
    void initialize(QRhiCommandBuffer *cb) override;
    void synchronize(QQuickRhiItem *item) override;
    void render(QRhiCommandBuffer *cb) override;

private:
    void ensureTextures();
    bool ensurePipeline();
    void releaseTextures();

    YuvFrameCopy m_frame;
    QPointer<YuvRhiItem> m_item;
    QSize m_textureSize{-1, -1};
    bool m_newFrame = false;
    float m_brightness = 0.0f;
    float m_saturation = 1.0f;
    QRhiRenderPassDescriptor *m_pipelinePass = nullptr;
    QShader m_vertexShader;
    QShader m_fragmentShader;
    std::unique_ptr<QRhiBuffer> m_vertexBuffer;
    std::unique_ptr<QRhiBuffer> m_uniformBuffer;
    std::unique_ptr<QRhiSampler> m_sampler;
    std::unique_ptr<QRhiTexture> m_textureY;
    std::unique_ptr<QRhiTexture> m_textureU;
    std::unique_ptr<QRhiTexture> m_textureV;
    std::unique_ptr<QRhiShaderResourceBindings> m_bindings;
    std::unique_ptr<QRhiGraphicsPipeline> m_pipeline;
    RenderedFrameCounter m_counter;
};

void YuvRhiRenderer::initialize(QRhiCommandBuffer *cb)
{
    QRhi *rhi = this->rhi();
    if (!rhi)
        return;
    if (!m_vertexBuffer) {
        m_vertexBuffer.reset(rhi->newBuffer(QRhiBuffer::Immutable, QRhiBuffer::VertexBuffer, sizeof(kVertices)));
        m_vertexBuffer->create();
        QRhiResourceUpdateBatch *batch = rhi->nextResourceUpdateBatch();
        batch->uploadStaticBuffer(m_vertexBuffer.get(), kVertices);
        cb->resourceUpdate(batch);
    }
    if (!m_uniformBuffer) {
        m_uniformBuffer.reset(rhi->newBuffer(QRhiBuffer::Dynamic, QRhiBuffer::UniformBuffer, kUniformBytes));
        m_uniformBuffer->create();
    }
    if (!m_sampler) {
        m_sampler.reset(rhi->newSampler(QRhiSampler::Linear, QRhiSampler::Linear, QRhiSampler::None,
                                        QRhiSampler::ClampToEdge, QRhiSampler::ClampToEdge,
                                        QRhiSampler::Repeat));
        m_sampler->create();
    }
    m_vertexShader = loadShader(QLatin1String(kVertexShaderPath));
    m_fragmentShader = loadShader(QLatin1String(kFragmentShaderPath));
    m_counter.start();
}

void YuvRhiRenderer::synchronize(QQuickRhiItem *rhiItem)
{
    auto *item = static_cast<YuvRhiItem *>(rhiItem);
    m_item = item;
    m_brightness = float(item->m_brightness);
    m_saturation = float(item->m_saturation);
    QMutexLocker locker(&item->m_frameMutex);
    if (item->m_clearPending) {
        m_frame = {};
        item->m_frameQueue.clear();
        item->m_clearPending = false;
        m_newFrame = true;
    } else if (!item->m_frameQueue.empty()) {
        m_frame = std::move(item->m_frameQueue.front());
        item->m_frameQueue.pop_front();
        m_newFrame = true;
        ++item->m_drawnFrameCount;
        if (!item->m_frameQueue.empty())
            QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
    }
}

void YuvRhiRenderer::render(QRhiCommandBuffer *cb)
{
    QRhi *rhi = this->rhi();
    if (!rhi)
        return;
    QRhiResourceUpdateBatch *batch = rhi->nextResourceUpdateBatch();
    if (m_uniformBuffer) {
        const float params[4] = {m_brightness, m_saturation, 0.0f, 0.0f};
        batch->updateDynamicBuffer(m_uniformBuffer.get(), 0, kUniformBytes, params);
    }

    const bool frameValid = m_frame.isValid();
    bool uploaded = false;
    if (frameValid && m_newFrame) {
        ensureTextures();
        if (m_textureY && m_textureU && m_textureV) {
            const auto upload = [batch](QRhiTexture *texture, const QByteArray &bytes, int width, int height,
                                        int stride) {
                QRhiTextureSubresourceUploadDescription plane(bytes.constData(), quint32(bytes.size()));
                plane.setSourceSize(QSize(width, height));
                plane.setDataStride(quint32(stride));
                batch->uploadTexture(texture, QRhiTextureUploadDescription({0, 0, plane}));
            };
            const int cw = YuvFrameCopy::chromaWidth(m_frame.width);
            const int ch = YuvFrameCopy::chromaHeight(m_frame.height);
            upload(m_textureY.get(), m_frame.Y, m_frame.width, m_frame.height, m_frame.yStride);
            upload(m_textureU.get(), m_frame.U, cw, ch, m_frame.uStride);
            upload(m_textureV.get(), m_frame.V, cw, ch, m_frame.vStride);
            uploaded = true;
        }
        m_newFrame = false;
    } else if (!frameValid && m_newFrame) {
        // A clear: the textures go with the frame.
        ensureTextures();
        m_newFrame = false;
    }

    QRhiRenderTarget *target = renderTarget();
    cb->beginPass(target, Qt::black, {1.0f, 0}, batch);
    if (frameValid && ensurePipeline()) {
        const QSize pixels = target->pixelSize();
        cb->setGraphicsPipeline(m_pipeline.get());
        cb->setViewport(QRhiViewport(0, 0, float(pixels.width()), float(pixels.height())));
        cb->setShaderResources(m_bindings.get());
        const QRhiCommandBuffer::VertexInput input(m_vertexBuffer.get(), 0);
        cb->setVertexInput(0, 1, &input);
        cb->draw(4);
        if (uploaded && m_item)
            m_counter.countFrame(m_item);
    }
    cb->endPass();
}

void YuvRhiRenderer::ensureTextures()
{
    if (!m_frame.isValid()) {
        releaseTextures();
        return;
    }
    const QSize frameSize(m_frame.width, m_frame.height);
    if (m_textureY && m_textureU && m_textureV && m_textureSize == frameSize)
        return;
    QRhi *rhi = this->rhi();
    m_textureSize = frameSize;
    const QSize chroma(YuvFrameCopy::chromaWidth(m_frame.width), YuvFrameCopy::chromaHeight(m_frame.height));
    m_textureY.reset(rhi->newTexture(QRhiTexture::R8, frameSize));
    m_textureU.reset(rhi->newTexture(QRhiTexture::R8, chroma));
    m_textureV.reset(rhi->newTexture(QRhiTexture::R8, chroma));
    if (!m_textureY->create() || !m_textureU->create() || !m_textureV->create()) {
        releaseTextures();
        return;
    }
    m_bindings.reset();
    m_pipeline.reset();
    m_pipelinePass = nullptr;
}

void YuvRhiRenderer::releaseTextures()
{
    m_pipeline.reset();
    m_bindings.reset();
    m_pipelinePass = nullptr;
    m_textureY.reset();
    m_textureU.reset();
    m_textureV.reset();
    m_textureSize = QSize(-1, -1);
}

bool YuvRhiRenderer::ensurePipeline()
{
    QRhiRenderPassDescriptor *pass = renderTarget()->renderPassDescriptor();
    if (m_pipeline && m_pipelinePass == pass)
        return true;
    if (!m_textureY || !m_textureU || !m_textureV || !m_sampler || !m_uniformBuffer || !m_vertexShader.isValid()
        || !m_fragmentShader.isValid())
        return false;
    QRhi *rhi = this->rhi();
    m_pipeline.reset();
    m_bindings.reset(rhi->newShaderResourceBindings());
    const auto fragment = QRhiShaderResourceBinding::FragmentStage;
    m_bindings->setBindings({
        QRhiShaderResourceBinding::uniformBuffer(0, fragment, m_uniformBuffer.get()),
        QRhiShaderResourceBinding::sampledTexture(1, fragment, m_textureY.get(), m_sampler.get()),
        QRhiShaderResourceBinding::sampledTexture(2, fragment, m_textureU.get(), m_sampler.get()),
        QRhiShaderResourceBinding::sampledTexture(3, fragment, m_textureV.get(), m_sampler.get()),
    });
    if (!m_bindings->create()) {
        m_bindings.reset();
        return false;
    }
    m_pipeline.reset(rhi->newGraphicsPipeline());
    m_pipeline->setTopology(QRhiGraphicsPipeline::TriangleStrip);
    m_pipeline->setShaderStages({{QRhiShaderStage::Vertex, m_vertexShader},
                                 {QRhiShaderStage::Fragment, m_fragmentShader}});
    QRhiVertexInputLayout layout;
    layout.setBindings({{kVertexStride}});
    layout.setAttributes({{0, 0, QRhiVertexInputAttribute::Float2, 0},
                          {0, 1, QRhiVertexInputAttribute::Float2, 2 * sizeof(float)}});
    m_pipeline->setVertexInputLayout(layout);
    m_pipeline->setShaderResourceBindings(m_bindings.get());
    m_pipeline->setRenderPassDescriptor(pass);
    if (!m_pipeline->create()) {
        m_pipeline.reset();
        m_pipelinePass = nullptr;
        return false;
    }
    m_pipelinePass = pass;
    return true;
}

YuvRhiItem::YuvRhiItem(QQuickItem *parent)
    : QQuickRhiItem(parent)
{
    setMirrorVertically(false);
    setAlphaBlending(false);
}

YuvRhiItem::~YuvRhiItem() = default;

void YuvRhiItem::setBrightness(qreal brightness)
{
    if (!VideoAdjust::assignClamped(m_brightness, brightness, VideoAdjust::kMinBrightness,
                                    VideoAdjust::kMaxBrightness))
        return;
    Q_EMIT brightnessChanged();
    update();
}

void YuvRhiItem::setSaturation(qreal saturation)
{
    if (!VideoAdjust::assignClamped(m_saturation, saturation, VideoAdjust::kMinSaturation,
                                    VideoAdjust::kMaxSaturation))
        return;
    Q_EMIT saturationChanged();
    update();
}

void YuvRhiItem::present(int width, int height, const uchar *yData, int yStride, const uchar *uData, int uStride,
                         const uchar *vData, int vStride)
{
    if (yStride < 1 || uStride < 1 || vStride < 1)
        return;
    YuvFrameCopy frame = YuvFrameCopy::copy(width, height, yData, yStride, uData, uStride, vData, vStride);
    if (!frame.isValid())
        return;
    {
        QMutexLocker locker(&m_frameMutex);
        if (m_frameQueue.size() >= size_t(kMaxQueuedFrames)) {
            m_frameQueue.pop_front();
            ++m_overflowCount;
        }
        m_frameQueue.push_back(std::move(frame));
        m_clearPending = false;
    }
    update();
}

void YuvRhiItem::clearFrame()
{
    {
        QMutexLocker locker(&m_frameMutex);
        m_frameQueue.clear();
        m_clearPending = true;
    }
    if (VideoAdjust::isNonZero(m_renderedFps)) {
        m_renderedFps = 0.0;
        Q_EMIT renderedFpsChanged();
    }
    update();
}

void YuvRhiItem::updateRenderedFps(double fps)
{
    if (qFuzzyCompare(fps, m_renderedFps))
        return;
    m_renderedFps = fps;
    quint32 dropped = 0;
    {
        QMutexLocker locker(&m_frameMutex);
        dropped = m_overflowCount;
        m_overflowCount = 0;
    }
    logRendererCadence("rhi", this, dropped, fps);
    Q_EMIT renderedFpsChanged();
}

QQuickRhiItemRenderer *YuvRhiItem::createRenderer() { return new YuvRhiRenderer; }
