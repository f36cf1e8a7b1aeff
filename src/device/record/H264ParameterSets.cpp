#include "device/record/H264ParameterSets.h"

#include <QtCore/QByteArray>

#include <algorithm>

#include <optional>

namespace {

constexpr int kNalTypeSps = 7;
// Profiles whose sequence parameter set carries chroma format, bit depths and
// scaling matrices.
constexpr int kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};

class BitReader
{
public:
    explicit BitReader(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    std::optional<quint32> bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_position >= qint64(m_bytes.size()) * 8)
                return std::nullopt;
            const int bit = (quint8(m_bytes.at(m_position / 8)) >> (7 - m_position % 8)) & 1;
            value = (value << 1) | quint32(bit);
            ++m_position;
        }
        return value;
    }
    // Unsigned exp-Golomb.
    std::optional<quint32> ue()
    {
        int zeros = 0;
        for (;;) {
            const std::optional<quint32> bit = bits(1);
            if (!bit)
                return std::nullopt;
            if (*bit)
                break;
            if (++zeros > 31)
                return std::nullopt;
        }
        const std::optional<quint32> rest = bits(zeros);
        if (!rest)
            return std::nullopt;
        return (quint32(1) << zeros) - 1 + *rest;
    }
    std::optional<qint32> se()
    {
        const std::optional<quint32> code = ue();
        if (!code)
            return std::nullopt;
        return (*code & 1) ? qint32((*code + 1) / 2) : -qint32(*code / 2);
    }

private:
    const QByteArray &m_bytes;
    qint64 m_position = 0;
};

// The payload of the first sequence parameter set NAL unit, emulation
// prevention bytes removed.
QByteArray findSps(const unsigned char *data, int size)
{
    for (int i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const int start = i + 3;
        if ((data[start] & 0x1f) != kNalTypeSps)
            continue;
        QByteArray payload;
        int zeros = 0;
        for (int j = start + 1; j < size; ++j) {
            if (zeros >= 2 && data[j] == 3) {
                zeros = 0;
                continue;
            }
            if (zeros >= 2 && data[j] <= 1)
                break; // the next start code
            zeros = data[j] == 0 ? zeros + 1 : 0;
            payload.append(char(data[j]));
        }
        return payload;
    }
    return {};
}

bool skipScalingList(BitReader &reader, int count)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < count; ++j) {
        if (next != 0) {
            const std::optional<qint32> delta = reader.se();
            if (!delta)
                return false;
            next = (last + *delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
    return true;
}

} // namespace

QSize h264PictureSize(const unsigned char *data, int size)
{
    if (!data || size < 4)
        return {};
    const QByteArray sps = findSps(data, size);
    if (sps.size() < 4)
        return {};
    BitReader r(sps);
    const std::optional<quint32> profile = r.bits(8);
    if (!profile || !r.bits(16) || !r.ue())
        return {};
    quint32 chromaFormat = 1;
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), int(*profile)) != std::end(kHighProfiles)) {
        const std::optional<quint32> chroma = r.ue();
        if (!chroma)
            return {};
        chromaFormat = *chroma;
        if (chromaFormat == 3 && !r.bits(1))
            return {};
        if (!r.ue() || !r.ue() || !r.bits(1))
            return {};
        const std::optional<quint32> matrices = r.bits(1);
        if (!matrices)
            return {};
        if (*matrices) {
            for (int i = 0; i < (chromaFormat == 3 ? 12 : 8); ++i) {
                const std::optional<quint32> present = r.bits(1);
                if (!present || (*present && !skipScalingList(r, i < 6 ? 16 : 64)))
                    return {};
            }
        }
    }
    if (!r.ue())
        return {};
    const std::optional<quint32> pocType = r.ue();
    if (!pocType)
        return {};
    if (*pocType == 0) {
        if (!r.ue())
            return {};
    } else if (*pocType == 1) {
        if (!r.bits(1) || !r.se() || !r.se())
            return {};
        const std::optional<quint32> cycle = r.ue();
        if (!cycle || *cycle > 255)
            return {};
        for (quint32 i = 0; i < *cycle; ++i) {
            if (!r.se())
                return {};
        }
    }
    if (!r.ue() || !r.bits(1))
        return {};
    const std::optional<quint32> widthMbs = r.ue();
    const std::optional<quint32> heightUnits = r.ue();
    const std::optional<quint32> frameMbsOnly = r.bits(1);
    if (!widthMbs || !heightUnits || !frameMbsOnly || *widthMbs > 1024 || *heightUnits > 1024)
        return {};
    if (!*frameMbsOnly && !r.bits(1))
        return {};
    if (!r.bits(1))
        return {};
    const std::optional<quint32> cropping = r.bits(1);
    if (!cropping)
        return {};
    quint32 crop[4] = {0, 0, 0, 0};
    if (*cropping) {
        for (quint32 &value : crop) {
            const std::optional<quint32> v = r.ue();
            if (!v)
                return {};
            value = *v;
        }
    }
    const int fieldFactor = *frameMbsOnly ? 1 : 2;
    const int cropUnitX = (chromaFormat == 1 || chromaFormat == 2) ? 2 : 1;
    const int cropUnitY = (chromaFormat == 1 ? 2 : 1) * fieldFactor;
    const qint64 width = qint64(*widthMbs + 1) * 16 - qint64(cropUnitX) * (crop[0] + crop[1]);
    const qint64 height = qint64(*heightUnits + 1) * 16 * fieldFactor - qint64(cropUnitY) * (crop[2] + crop[3]);
    if (width < 1 || height < 1)
        return {};
    return QSize(int(width), int(height));
}
