// The process-wide memory cache of decoded footage frames, least recently used first out.
#pragma once

#include <QtGlobal>

#include <memory>

class QColor;

namespace qv::core {
class FrameBuffer;
} // namespace qv::core

namespace qv::media {

class DecodeCache
{
public:
    struct Key
    {
        quint64 fileHash = 0; // fileKeyHash of the file
        int stream = 0;
        qint64 frameIndex = 0;
        int width = 0;
        int height = 0;
        int alphaKey = 0;

        friend bool operator==(const Key&, const Key&) = default;
    };

    static constexpr qint64 kDefaultBudget = 0x20000000; // bytes of float pixels

    explicit DecodeCache(qint64 budgetBytes = kDefaultBudget);
    ~DecodeCache();
    DecodeCache(const DecodeCache&) = delete;
    DecodeCache& operator=(const DecodeCache&) = delete;

    // Created on first use, kept to the end of the program.
    static DecodeCache* shared();

    // A hit becomes the most recently used entry; out shares the cached pixels.
    bool get(const Key& key, core::FrameBuffer* out = nullptr);
    // Replaces an entry of the same key; a null frame or one above the whole budget is not stored.
    void put(const Key& key, const core::FrameBuffer& frame);
    void removeFile(quint64 fileHash);

    qint64 totalCost() const;
    int count() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

// Keeps premultiplied pictures matted against different colours apart.
int alphaKey(int alphaMode, const QColor& matte);

} // namespace qv::media
