/*
 * Serves XML resources by number from text compiled into the program. Exactly one number is known,
 * and it maps to a Windows Media profile template. The %width% and %height% placeholders are left
 * in that text untouched. Any other number gives an empty array.
 */
#include "Resources.h"

namespace zevlo::resources {

namespace {

// The Windows Media profile both programs convert with: VBR WMV2 video at
// quality 97 in the size the handler fills in, WMA2 stereo at 44.1 kHz and
// 64 kbit/s.
constexpr char kWmProfileTemplate[] =
    "<profile version=\"524288\" storageformat=\"1\" name=\"Custom VBR for Broadband.\" "
    "description=\"Custom VBR content that is quality constrained.\">\n"
    "  <streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
    "streamname=\"Audio Stream\" inputname=\"Audio\" bitrate=\"64040\" bufferwindow=\"-1\" "
    "reliabletransport=\"0\" decodercomplexity=\"\" rfc1766langid=\"de\">\n"
    "    <wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\" "
    "bfixedsizesamples=\"1\" btemporalcompression=\"0\" lsamplesize=\"1487\">\n"
    "      <waveformatex wFormatTag=\"353\" nChannels=\"2\" nSamplesPerSec=\"44100\" "
    "nAvgBytesPerSec=\"8005\" nBlockAlign=\"1487\" wBitsPerSample=\"16\" "
    "codecdata=\"008800000F00792E0000\"/>\n"
    "    </wmmediatype>\n"
    "  </streamconfig>\n"
    "  <streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\" "
    "streamname=\"Video Stream\" inputname=\"Video\" bitrate=\"0\" bufferwindow=\"-1\" "
    "reliabletransport=\"1\" decodercomplexity=\"\" rfc1766langid=\"de\" vbrenabled=\"1\" "
    "vbrquality=\"97\" bitratemax=\"0\" bufferwindowmax=\"0\">\n"
    "    <videomediaprops maxkeyframespacing=\"100000000\" quality=\"0\"/>\n"
    "    <wmmediatype subtype=\"{32564D57-0000-0010-8000-00AA00389B71}\" "
    "bfixedsizesamples=\"0\" btemporalcompression=\"1\" lsamplesize=\"0\">\n"
    "      <videoinfoheader dwbitrate=\"1\" dwbiterrorrate=\"0\" avgtimeperframe=\"333333\">\n"
    "        <rcsource left=\"0\" top=\"0\" right=\"%width%\" bottom=\"%height%\"/>\n"
    "        <rctarget left=\"0\" top=\"0\" right=\"%width%\" bottom=\"%height%\"/>\n"
    "        <bitmapinfoheader biwidth=\"%width%\" biheight=\"%height%\" biplanes=\"1\" "
    "bibitcount=\"24\" bicompression=\"WMV2\" bisizeimage=\"0\" bixpelspermeter=\"0\" "
    "biypelspermeter=\"0\" biclrused=\"0\" biclrimportant=\"0\"/>\n"
    "      </videoinfoheader>\n"
    "    </wmmediatype>\n"
    "    <dataunitextension extensionsystemid=\"{1B1EE554-F9EA-4BC8-821A-376B74E4C4B8}\" "
    "extensiondatasize=\"2\" extensionsysteminfo=\"\"/>\n"
    "  </streamconfig>\n"
    "</profile>\n";

} // namespace

// A fresh QByteArray is built from the constant on every call, so a caller may edit its copy, for
// example to replace the size placeholders, without changing the shared template.
QByteArray XmlResource(int id) {
    // The match is exact, so a neighbouring number such as 10076 falls through to the empty
    // result.
    if (id == IDR_WM_PROFILE_TEMPLATE)
        return QByteArray(kWmProfileTemplate);
    // An unknown number yields an empty array rather than an error, which the caller can detect
    // with isEmpty().
    return {};
}

} // namespace zevlo::resources
