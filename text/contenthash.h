#pragma once

#include <QByteArray>
#include <QCryptographicHash>

#include <memory>

// The SHA-1 of a content, as QCryptographicHash gives it, fed in pieces. On a processor with the
// SHA extensions (most x86 ones since 2017) the blocks go through them, three to four times as
// fast as the toolkit's code: a batch hashes every file it rewrites twice over, and that was a
// sixth of its time. Elsewhere the toolkit's SHA-1 does the work.
class ContentHasher
{
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher &) = delete;
    ContentHasher &operator=(const ContentHasher &) = delete;

    void addData(const char *data, qint64 size);
    void addData(const QByteArray &data) { addData(data.constData(), data.size()); }
    // The 20 bytes of the hash; the hasher takes no more data after it.
    QByteArray result();

    static QByteArray hash(const QByteArray &content);
    // Whether this processor's SHA extensions are used.
    static bool isAccelerated();

private:
    void addBlocks(const uchar *data, qint64 blocks);

    std::unique_ptr<QCryptographicHash> m_fallback;  // without the extensions
    quint32 m_state[5];
    uchar m_pending[64];  // the start of a block not yet complete
    int m_pendingSize = 0;
    quint64 m_totalBytes = 0;
};
