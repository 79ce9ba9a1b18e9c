/*
 * Runs one recording into a timeline track from start to finish. It first checks that the track,
 * the audio engine's sink and the timeline exist, then gets a format and builds a recorder
 * connected to the engine's sink. The recorder's sink and a mixer go to a CRecordModel, which the
 * record dialog drives. The model is closed before the dialog's result is looked at, so the worker
 * has finished on every path past that point. A kept take is read back from the audio engine,
 * copied into a new buffer, wrapped in a clip named after the target file and inserted at the
 * cursor as one action after a document checkpoint.
 */
#include "cutbay/record/RecordFlow.h"

#include "cutbay/record/RecordDlg.h"
#include "editlib/Recorder.h"
#include "platform/MessageBox.h"
#include "resources/CutbayRecordStrings.h"

namespace zevlo::cutbay {

using namespace zevlo::edit;

namespace {

// Converts through UTF-8 so that non-ASCII characters in file names and action titles reach the
// std::string interfaces intact.
std::string Std(const QString& s) {
    return s.toUtf8().toStdString();
}

} // namespace

bool RecordIntoTrack(CVideoDoc& doc, const std::shared_ptr<IUnknown>& trackObject,
                     REFERENCE_TIME cursor, const RecordUi& ui) {
    auto track = query<ITimelineTrack>(trackObject);
    auto engineSink = query<IAudioSink>(doc.GetAudioEngine());
    if (!track || !engineSink || !doc.GetTimeline())
        return false;

    RegisterRecordingObjects();
    CFormatModel format;
    // A test's format callback stands in for the dialog; either way false means the user
    // cancelled, and nothing has been created yet.
    const bool formatOk = ui.format ? ui.format(format) : CFormatDlg(format).DoModal();
    if (!formatOk)
        return false;

    std::shared_ptr<IAudioRecorder> recorder;
    if (FAILED(CoCreateInstance(CLSID_AudioRecorder, recorder))) {
        ShowMessage(nullptr, LoadStr(resources::IDS_CB_RECORD_NO_RECORDER), MsgButtons::Ok,
                    MsgIcon::Error);
        return false;
    }
    recorder->SetBitsPerSample(static_cast<std::int16_t>(format.bitsPerSample));
    recorder->SetTargetFile(Std(format.target));
    recorder->Connect(engineSink);
    auto recorderSink = query<IAudioSink>(recorder);
    if (!recorderSink)
        return false;

    std::unique_ptr<IRecordMixer> mixer;
    if (ui.mixer) {
        // Both branches ask for device 0; the sound card's mixer is opened on it directly.
        mixer = ui.mixer(0);
    } else {
        auto card = std::make_unique<CAudioMixer>();
        card->Open(0);
        mixer = std::move(card);
    }
    CRecordModel model(recorderSink, format.sampleRate, static_cast<std::int16_t>(format.channels),
                       static_cast<std::int16_t>(format.bitsPerSample), std::move(mixer));
    int result = 0;
    if (ui.record) {
        result = ui.record(model);
    } else {
        CRecordDlg dlg(model);
        result = dlg.DoModal();
    }
    // Closing before the result is checked makes the worker stop capturing and finish the file
    // whatever the dialog returned, so a kept take is complete before it is read back.
    model.Close();
    // Only a take the user keeps, and one that was not cut short by a
    // failure, goes into the track.
    if (result != QDialog::Accepted || model.Failed())
        return false;

    std::shared_ptr<IAudioBuffer> recorded;
    // The take is collected from the audio engine, not from the recorder; any result other than
    // S_OK, a success code such as S_FALSE included, ends without a clip.
    if (doc.GetAudioEngine()->TakeResult(recorded) != S_OK || !recorded)
        return false;
    std::int64_t length = 0;
    if (FAILED(recorded->GetLength(length)) || length <= 0)
        return false;

    std::shared_ptr<IAudioBuffer> buffer;
    std::shared_ptr<IAudioClip> clip;
    if (FAILED(CoCreateInstance(CLSID_AudioBuffer, buffer)) ||
        FAILED(CoCreateInstance(CLSID_AudioClip, clip)))
        return false;
    if (FAILED(buffer->Initialise(format.sampleRate, static_cast<std::int16_t>(format.channels),
                                  static_cast<std::int16_t>(format.bitsPerSample))) ||
        FAILED(buffer->SetBufferName(std::string())) || FAILED(buffer->BeginFill()) ||
        FAILED(buffer->CopyFrom(recorded, 0, length)) || FAILED(buffer->EndFill()) ||
        FAILED(clip->SetBuffer(buffer)) || FAILED(clip->SetFileName(Std(format.target)))) {
        ShowMessage(nullptr, FormatStr(resources::IDS_CB_RECORD_NOT_INSERTED, format.target),
                    MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    auto timelineClip = query<ITimelineClip>(clip);
    if (!timelineClip)
        return false;

    // The checkpoint is taken before the action, so the undo below returns the document to exactly
    // this state when the insert fails.
    doc.TakeCheckpoint();
    auto timeline = doc.GetTimeline();
    timeline->BeginAction(-1, Std(LoadStr(resources::IDS_CB_RECORD_ACTION)));
    std::uint64_t handle = 0;
    const HRESULT hr = track->InsertClip(cursor, timelineClip, handle);
    timeline->EndAction();
    if (FAILED(hr)) {
        // Nothing changed: the checkpoint is taken back.
        doc.OnEditUndo();
        return false;
    }
    return true;
}

} // namespace zevlo::cutbay
