#pragma once

// A footage provider for render tests: records what it is asked, hands back a picture the test chose and can
// refuse chosen items. Header-only because the support library does not link the renderer.
#include "core/frame_buffer.h"
#include "model/id.h"
#include "model/item.h"
#include "render/footage_provider.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSize>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <tuple>
#include <utility>

namespace qv::test {

class FakeFootageProvider : public render::FootageProvider
{
public:
    struct Request
    {
        model::Id itemId = 0;
        double time = 0.0;
        QSize targetSize;
    };

    struct AudioRequest
    {
        model::Id itemId = 0;
        qint64 startFrame = 0;
        int frameCount = 0;
        int sampleRate = 0;
    };

    // (left, right) of one sample frame, numbered at the asked rate.
    using AudioGenerator = std::function<std::pair<float, float>(qint64 frame)>;

    // Every pixel of every picture, stored as given (premultiplied).
    void setPixel(float r, float g, float b, float a)
    {
        QMutexLocker lock(&m_mutex);
        m_pixel = {r, g, b, a};
    }

    // Pictures carry the asked time in red, (time, 0, 0, 1), so a rendered pixel tells which frame was shown.
    void setTimeCoded(bool on)
    {
        QMutexLocker lock(&m_mutex);
        m_timeCoded = on;
    }

    // Pictures of this size whatever the target; an invalid size follows the target.
    void setDeliveredSize(const QSize& size)
    {
        QMutexLocker lock(&m_mutex);
        m_deliveredSize = size;
    }

    // The item gets a null picture, as for an unreadable file.
    void setNullFor(model::Id itemId)
    {
        QMutexLocker lock(&m_mutex);
        m_nullItems.insert(itemId);
    }

    // The item's pictures from this footage time on are null, as for a file that breaks off there, and say so.
    void setUndecodableFrom(model::Id itemId, double time)
    {
        QMutexLocker lock(&m_mutex);
        m_undecodableFrom.insert(itemId, time);
    }

    // Called on the render thread after a request is recorded, before the picture is returned.
    void setOnFrame(std::function<void(const model::Item&, double)> hook)
    {
        QMutexLocker lock(&m_mutex);
        m_onFrame = std::move(hook);
    }

    // Every audio sample delivered.
    void setAudioValue(float value)
    {
        QMutexLocker lock(&m_mutex);
        m_audioValue = value;
    }

    // The item's sound comes from the generator instead of the audio value.
    void setAudioGenerator(model::Id itemId, AudioGenerator generator)
    {
        QMutexLocker lock(&m_mutex);
        m_audioGenerators.insert(itemId, std::move(generator));
    }

    QList<AudioRequest> audioRequests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_audioRequests;
    }

    QList<AudioRequest> audioRequestsFor(model::Id itemId) const
    {
        QList<AudioRequest> result;
        for (const AudioRequest& request : audioRequests()) {
            if (request.itemId == itemId)
                result.append(request);
        }
        return result;
    }

    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    QList<Request> requestsFor(model::Id itemId) const
    {
        QList<Request> result;
        for (const Request& request : requests()) {
            if (request.itemId == itemId)
                result.append(request);
        }
        return result;
    }

    void clearRequests()
    {
        QMutexLocker lock(&m_mutex);
        m_requests.clear();
        m_audioRequests.clear();
    }

    core::FrameBuffer frame(const model::Item& item, double time, const QSize& targetSize,
                            const std::atomic<bool>* cancel) override
    {
        return frameWithFault(item, time, targetSize, cancel, nullptr);
    }

    core::FrameBuffer frameWithFault(const model::Item& item, double time, const QSize& targetSize,
                                     const std::atomic<bool>* cancel, render::FootageFault* fault) override
    {
        std::function<void(const model::Item&, double)> hook;
        bool refuse = false;
        double undecodableFrom = -1.0;
        std::array<float, 4> pixel;
        QSize size;
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append({item.id, time, targetSize});
            hook = m_onFrame;
            refuse = m_nullItems.contains(item.id);
            undecodableFrom = m_undecodableFrom.value(item.id, -1.0);
            pixel = m_timeCoded ? std::array<float, 4>{float(time), 0.0f, 0.0f, 1.0f} : m_pixel;
            size = m_deliveredSize.isValid() ? m_deliveredSize : targetSize;
        }
        if (hook)
            hook(item, time);
        if (refuse || (cancel && cancel->load()) || size.isEmpty())
            return {};
        if (undecodableFrom >= 0.0 && time >= undecodableFrom) {
            if (fault)
                fault->undecodableFrom = undecodableFrom;
            return {};
        }
        core::FrameBuffer picture(size);
        picture.fill(pixel[0], pixel[1], pixel[2], pixel[3]);
        return picture;
    }

    void audio(const model::Item& item, qint64 startFrame, int frameCount, int sampleRate, float* output) override
    {
        float value = 0.0f;
        AudioGenerator generator;
        {
            QMutexLocker lock(&m_mutex);
            m_audioRequests.append({item.id, startFrame, frameCount, sampleRate});
            if (m_nullItems.contains(item.id))
                return;
            value = m_audioValue;
            generator = m_audioGenerators.value(item.id);
        }
        if (!output || frameCount <= 0)
            return;
        if (!generator) {
            std::fill(output, output + qint64(frameCount) * 2, value);
            return;
        }
        for (int i = 0; i < frameCount; ++i)
            std::tie(output[2 * qint64(i)], output[2 * qint64(i) + 1]) = generator(startFrame + i);
    }

private:
    mutable QMutex m_mutex;
    QList<Request> m_requests;
    std::array<float, 4> m_pixel{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_timeCoded = false;
    QSize m_deliveredSize;
    QSet<model::Id> m_nullItems;
    QHash<model::Id, double> m_undecodableFrom;
    std::function<void(const model::Item&, double)> m_onFrame;
    float m_audioValue = 0.0f;
    QList<AudioRequest> m_audioRequests;
    QHash<model::Id, AudioGenerator> m_audioGenerators;
};

} // namespace qv::test
