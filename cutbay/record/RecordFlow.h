#pragma once
// Recording into a track, as the editor view runs it when the multitrack
// control asks: the format dialog, the recorder, the record dialog, and on
// "Behalten" the take as an audio clip at the cursor, one undoable action
// "Aufzeichnen".

#include "cutbay/doc/VideoDoc.h"
#include "cutbay/record/FormatDlg.h"
#include "cutbay/record/RecordSession.h"

#include <functional>
#include <memory>

namespace zevlo::cutbay {

// The dialogs and the mixer, replaceable for tests. Unset members use the
// real dialogs and the sound card's mixer.
struct RecordUi {
    std::function<bool(CFormatModel&)> format;
    // QDialog::Accepted to keep the take.
    std::function<int(CRecordModel&)> record;
    std::function<std::unique_ptr<IRecordMixer>(int device)> mixer;
};

// `trackObject` is the object the control's event named. True when a clip
// was inserted.
bool RecordIntoTrack(CVideoDoc& doc, const std::shared_ptr<IUnknown>& trackObject,
                     REFERENCE_TIME cursor, const RecordUi& ui = {});

} // namespace zevlo::cutbay
