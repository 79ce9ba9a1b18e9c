/*
 * Reads a media file's headers with FFmpeg and, on request, its first packets, to tell which kinds
 * of stream really hold data and how long the file and its first sound stream claim to be. For the
 * header-only pass, two small readers of the first 64 KiB find Wave and ASF files whose own
 * headers promise more than is on disk. They turn the missing bytes into seconds; the Wave reader
 * is tried first, and the ASF reader only when it answers -1.
 */
#include "StreamCheck.h"

#include "mediagraph/FFmpeg.h"
#include "mediagraph/OpenInput.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdint>

namespace zevlo {

namespace {
// How far to look for the packets of an announced stream: the writers
// interleave, so both kinds show up long before this in a real file.
constexpr int kMaxPackets = 4096;

// A field that is not wholly inside b reads as 0 rather than out of bounds. The top byte is
// widened before the shift so it cannot overflow int.
std::uint32_t le32(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The low word comes first; a half outside b reads as 0.
std::uint64_t le64(const QByteArray& b, qsizetype at) {
    return le32(b, at) | (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

// The part of the data chunk that the file lacks, over the bytes per second
// of the fmt chunk.
double waveShortfall(const QByteArray& head, qint64 fileSize) {
    // Anything without the RIFF and WAVE marks is -1, so the caller goes on to try ASF.
    if (!head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    std::uint32_t bytesPerSecond = 0;
    // The walk starts after the 12-byte RIFF header and goes on while a whole 8-byte chunk header
    // is inside head.
    for (qsizetype at = 12; at + 8 <= head.size();) {
        const QByteArray id = head.mid(at, 4);
        const std::uint32_t size = le32(head, at + 4);
        if (id == "fmt ")
            bytesPerSecond = le32(head, at + 16);
        if (id == "data") {
            if (size == 0 || size == 0xFFFFFFFFu || bytesPerSecond == 0)
                return -1; // written while streaming: no length promised
            // Example: data at 36 with size 176400, a byte rate of 176400, and a file of 88244
            // bytes give present 88200, so 0.5 s are missing.
            const qint64 present = fileSize - (at + 8);
            return present >= size ? 0.0 : static_cast<double>(size - present) / bytesPerSecond;
        }
        // An odd-sized chunk carries one pad byte, so a 5-byte chunk moves on by 14.
        at += 8 + static_cast<qsizetype>(size) + (size & 1);
    }
    return -1;
}

// The file properties object gives the whole file's size and its play
// duration (less the preroll); the bytes missing stand for a like share of it.
double asfShortfall(const QByteArray& head, qint64 fileSize) {
    static const QByteArray header = QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C");
    static const QByteArray fileProperties =
        QByteArray::fromHex("A1DCAB8C47A9CF118EE400C00C205365");
    if (!head.startsWith(header))
        return -1;
    const qint64 headerSize = static_cast<qint64>(le64(head, 16));
    const qsizetype at = head.indexOf(fileProperties);
    // The body starts after the object's 16-byte identifier and 8-byte size; all 80 body bytes
    // must lie inside head.
    if (at < 0 || at + 24 + 80 > head.size())
        return -1;
    const qsizetype body = at + 24;
    // The body offsets read are 16 for the file size, 40 for the play duration in 100 ns units, 56
    // for the preroll in milliseconds and 64 for the flags.
    const auto declaredSize = static_cast<qint64>(le64(head, body + 16));
    const std::uint64_t play = le64(head, body + 40);
    const std::uint64_t preroll = le64(head, body + 56);
    const std::uint32_t flags = le32(head, body + 64);
    if ((flags & 1) || play == 0 || declaredSize <= headerSize)
        return -1; // a broadcast: neither size nor length is known
    if (fileSize >= declaredSize)
        return 0.0;
    // Example: a play duration of 600000000 and a preroll of 3000 give 57 s. A declared size of
    // 1000000, a header of 5000 and a file of 502500 lose half the data bytes, so 28.5 s are
    // missing.
    const double seconds = static_cast<double>(play) / 1e7 - static_cast<double>(preroll) / 1e3;
    // A file shorter than its header object counts every data byte as lost.
    const double lost = static_cast<double>(declaredSize - std::max(fileSize, headerSize)) /
                        static_cast<double>(declaredSize - headerSize);
    return seconds > 0 ? seconds * lost : -1;
}

double headerShortfall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Only the first 64 KiB are searched, so a chunk or object lying further in leaves -1.
    const QByteArray head = f.read(64 * 1024);
    const double wave = waveShortfall(head, f.size());
    return wave >= 0 ? wave : asfShortfall(head, f.size());
}

} // namespace

FileStreams ProbeFileStreams(const QString& path, bool readPackets) {
    FileStreams result;
    ff::InputPtr input;
    // A file that fails to open keeps every default, readable false included.
    if (FAILED(OpenInput(QFile::encodeName(path).toStdString(), nullptr, nullptr, input)))
        return result;
    result.readable = true;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        result.duration = static_cast<double>(input->duration) / AV_TIME_BASE;
    result.durationGuessed = input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;

    bool announcedVideo = false, announcedAudio = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        const auto type = st->codecpar->codec_type;
        // Attached cover pictures and video streams without a size do not count as pictures.
        const bool picture = type == AVMEDIA_TYPE_VIDEO &&
                             !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
                             st->codecpar->width > 0 && st->codecpar->height > 0;
        announcedVideo = announcedVideo || picture;
        // Only the first sound stream supplies audioDuration.
        if (type == AVMEDIA_TYPE_AUDIO && !announcedAudio) {
            announcedAudio = true;
            if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                result.audioDuration = static_cast<double>(st->duration) * av_q2d(st->time_base);
        }
        // An index that counts the stream's frames (MP4) answers at once.
        if (st->nb_frames > 0) {
            result.video = result.video || picture;
            result.audio = result.audio || type == AVMEDIA_TYPE_AUDIO;
        }
    }
    if (!readPackets) {
        result.headerShortfall = headerShortfall(path);
        // In the header-only pass, what the headers announce replaces what the frame counts found.
        result.video = announcedVideo;
        result.audio = announcedAudio;
        return result;
    }
    ff::PacketPtr pkt = ff::MakePacket();
    for (int n = 0; n < kMaxPackets; ++n) {
        // The loop stops once each announced kind has been seen, so with nothing announced no
        // packet is read; a kind that was never announced does not hold it up.
        if ((result.video || !announcedVideo) && (result.audio || !announcedAudio))
            break;
        if (av_read_frame(input.get(), pkt.get()) < 0)
            break;
        // Empty packets and stream indexes out of range are skipped.
        if (pkt->size > 0 && pkt->stream_index >= 0 &&
            static_cast<unsigned>(pkt->stream_index) < input->nb_streams) {
            const AVStream* st = input->streams[pkt->stream_index];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                result.video = true;
            if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                result.audio = true;
        }
        // The one packet is reused, so its data is released before each next read.
        av_packet_unref(pkt.get());
    }
    return result;
}

} // namespace zevlo
