#include "text/contenthash.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VELQUIN_SHA_EXTENSIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

#ifdef VELQUIN_SHA_EXTENSIONS

bool processorHasShaExtensions()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const bool ssse3 = ecx & (1u << 9);
    const bool sse41 = ecx & (1u << 19);
    if (!ssse3 || !sse41 || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return ebx & (1u << 29);
}

#define VELQUIN_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1"), always_inline)) inline

// Rounds 4 * Group .. 4 * Group + 3. Their four message words replace, in `words`, those of the
// group four before, from which (and from the three after it) they are made; E of the four
// rounds comes from A of the four before, in e0 and e1 by turns.
template <int Group> VELQUIN_SHA_TARGET void fourRounds(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i *words)
{
    __m128i &w = words[Group % 4];
    if constexpr (Group >= 4) {
        w = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w, words[(Group + 1) % 4]), words[(Group + 2) % 4]),
                               words[(Group + 3) % 4]);
    }
    if constexpr (Group % 2) {
        e1 = _mm_sha1nexte_epu32(e1, w);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, Group / 5);
    } else {
        e0 = _mm_sha1nexte_epu32(e0, w);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, Group / 5);
    }
}

template <int... Groups>
VELQUIN_SHA_TARGET void laterRounds(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i *words,
                                    std::integer_sequence<int, Groups...>)
{
    (fourRounds<Groups + 1>(abcd, e0, e1, words), ...);
}

// The SHA-1 compression of `blocks` blocks of 64 bytes into `state` (FIPS 180-4), in twenty
// groups of four rounds, written out by the compiler.
__attribute__((target("sha,ssse3,sse4.1"))) void compressWithShaExtensions(quint32 *state, const uchar *data,
                                                                           qint64 blocks)
{
    // The words are big-endian; the lanes hold A..D from the highest down.
    const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdBefore = abcd;
        const __m128i eBefore = e0;
        __m128i words[4];
        for (int k = 0; k < 4; ++k) {
            words[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * k)), byteOrder);
        }
        e0 = _mm_add_epi32(e0, words[0]);
        __m128i e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        laterRounds(abcd, e0, e1, words, std::make_integer_sequence<int, 19>());
        e0 = _mm_sha1nexte_epu32(e0, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = quint32(_mm_extract_epi32(e0, 3));
}

#endif

bool useShaExtensions()
{
#ifdef VELQUIN_SHA_EXTENSIONS
    static const bool available = processorHasShaExtensions();
    return available;
#else
    return false;
#endif
}

}  // namespace

ContentHasher::ContentHasher()
    : m_state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}
{
    if (!useShaExtensions())
        m_fallback = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha1);
}

ContentHasher::~ContentHasher() = default;

bool ContentHasher::isAccelerated()
{
    return useShaExtensions();
}

void ContentHasher::addBlocks(const uchar *data, qint64 blocks)
{
#ifdef VELQUIN_SHA_EXTENSIONS
    compressWithShaExtensions(m_state, data, blocks);
#else
    Q_UNUSED(data);
    Q_UNUSED(blocks);
#endif
}

void ContentHasher::addData(const char *data, qint64 size)
{
    if (m_fallback) {
        // The toolkit takes an int at a time.
        for (qint64 done = 0; done < size;) {
            const int count = int(std::min<qint64>(size - done, 1 << 30));
            m_fallback->addData(data + done, count);
            done += count;
        }
        return;
    }
    auto bytes = reinterpret_cast<const uchar *>(data);
    m_totalBytes += quint64(size);
    if (m_pendingSize > 0) {
        const int taken = int(std::min<qint64>(size, 64 - m_pendingSize));
        std::memcpy(m_pending + m_pendingSize, bytes, size_t(taken));
        m_pendingSize += taken;
        bytes += taken;
        size -= taken;
        if (m_pendingSize < 64)
            return;
        addBlocks(m_pending, 1);
        m_pendingSize = 0;
    }
    const qint64 blocks = size / 64;
    if (blocks > 0)
        addBlocks(bytes, blocks);
    m_pendingSize = int(size - blocks * 64);
    std::memcpy(m_pending, bytes + blocks * 64, size_t(m_pendingSize));
}

QByteArray ContentHasher::result()
{
    if (m_fallback)
        return m_fallback->result();
    // The padding: a one bit, zeros up to 8 bytes short of a block's end, the length in bits.
    uchar tail[128] = {};
    std::memcpy(tail, m_pending, size_t(m_pendingSize));
    tail[m_pendingSize] = 0x80;
    const int tailSize = m_pendingSize + 1 + 8 <= 64 ? 64 : 128;
    qToBigEndian<quint64>(m_totalBytes * 8, tail + tailSize - 8);
    addBlocks(tail, tailSize / 64);
    m_pendingSize = 0;
    QByteArray digest(20, Qt::Uninitialized);
    for (int k = 0; k < 5; ++k)
        qToBigEndian<quint32>(m_state[k], digest.data() + 4 * k);
    return digest;
}

QByteArray ContentHasher::hash(const QByteArray &content)
{
    ContentHasher hasher;
    hasher.addData(content);
    return hasher.result();
}
