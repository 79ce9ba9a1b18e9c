// The editing library's timeline, track and clip objects as the document
// and the view use them, and the choice among import filters.

#include "CutbayFixtures.h"
#include "support/TestEnvironment.h"

#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;

// Creates an instance of clsid as T; a failing CoCreateInstance marks the test failed, but the
// test goes on with whatever out then holds.
template <class T> std::shared_ptr<T> Make(const Guid& clsid) {
    std::shared_ptr<T> out;
    EXPECT_EQ(CoCreateInstance(clsid, out), S_OK);
    return out;
}

// Builds an audio clip named path whose buffer holds seconds × 1000 samples of value 7. At the
// 1000 passed to PrepareStream and Initialise, 2.0 gives 2000 samples, which the track below reads
// as 20000000 time units.
std::shared_ptr<ITimelineClip> SoundClip(const std::string& path, double seconds) {
    auto buffer = Make<IAudioBuffer>(CLSID_AudioBuffer);
    auto source = Make<IAudioBuffer>(CLSID_AudioBuffer);
    // A source of the right length, filled through the engine's sink.
    auto engine = Make<IAudioEngine>(CLSID_AudioEngine);
    // The sink is the engine seen through another interface; the samples written to it become the
    // result that TakeResult hands back.
    auto sink = query<IAudioSink>(engine);
    engine->Prepare(16, 0);
    sink->PrepareStream(1000, 1);
    sink->StartStream();
    const std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 1000), 7);
    sink->WriteBlock(samples.data(), static_cast<std::int64_t>(samples.size()));
    sink->FinishStream();
    EXPECT_EQ(engine->TakeResult(source), S_OK);
    buffer->Initialise(1000, 1, 16);
    buffer->BeginFill();
    // Copies every sample from position 0 into the clip's own buffer, between BeginFill and
    // EndFill.
    buffer->CopyFrom(source, 0, static_cast<std::int64_t>(samples.size()));
    buffer->EndFill();
    auto clip = Make<IAudioClip>(CLSID_AudioClip);
    clip->SetBuffer(buffer);
    clip->SetFileName(path);
    return query<ITimelineClip>(clip);
}

// Keeps each notification code in the order received, so tests can check what arrived and when.
class Listener final : public ITimelineListener {
public:
    void OnNotify(int code, IUnknown*) override { codes.push_back(code); }
    std::vector<int> codes;
};

TEST(EditingLibrary, TrackKeepsClipsInTimeOrderWithTheirTimes) {
    test::CutbayFixture fixture;
    auto track = Make<ITimelineTrack>(CLSID_EditTrack);
    std::uint64_t a = 0, b = 0, c = 0;
    // Here a second is 10000000 units: a and c both start at 3 s and b at 0.
    ASSERT_EQ(track->InsertClip(30000000, SoundClip("/a", 1.0), a), S_OK);
    ASSERT_EQ(track->InsertClip(0, SoundClip("/b", 2.0), b), S_OK);
    ASSERT_EQ(track->InsertClip(30000000, SoundClip("/c", 0.5), c), S_OK);
    EXPECT_TRUE(a && b && c && a != b && b != c);
    std::vector<std::uint64_t> walk;
    std::uint64_t h = 0;
    // Handles run in start order; a and c start together and keep the order they were inserted in,
    // giving b, a, c.
    for (track->GetFirstClip(h); h; track->GetNextClip(h))
        walk.push_back(h);
    EXPECT_EQ(walk, (std::vector<std::uint64_t>{b, a, c}));
    REFERENCE_TIME start = 0, stop = 0;
    track->GetClipTimes(b, start, stop);
    EXPECT_EQ(stop - start, 20000000); // the whole source
    // c's source is 0.5 s long, so its media range runs from 0 to 5000000.
    track->GetClipMediaTimes(c, start, stop);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 5000000);
    // Moving a clip moves it in the walk.
    track->SetClipTimes(b, 40000000, 41000000);
    track->GetFirstClip(h);
    // b now starts at 4 s, behind both a and c, so a leads the walk.
    EXPECT_EQ(h, a);
    EXPECT_EQ(track->RemoveClip(a), S_OK);
    // A handle already removed gives a failing HRESULT, and so does GetClip on it below.
    EXPECT_LT(track->RemoveClip(a), 0);
    int count = 0;
    track->GetClipCount(count);
    EXPECT_EQ(count, 2);
    std::shared_ptr<ITimelineClip> clip;
    EXPECT_LT(track->GetClip(a, clip), 0);
    ASSERT_EQ(track->GetClip(c, clip), S_OK);
    std::string path;
    clip->GetFileName(path);
    EXPECT_EQ(path, "/c");
}

TEST(EditingLibrary, PropertiesComeBackByteForByte) {
    test::CutbayFixture fixture;
    auto track = Make<ITimelineTrack>(CLSID_EditTrack);
    std::vector<std::uint8_t> blob(300);
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_EQ(track->SetProperty(PROP_TrackEffects, blob.data(), 300), S_OK);
    std::vector<std::uint8_t> back(400, 0xEE);
    std::uint32_t stored = 0;
    // Only 4 bytes of room are given, yet stored reports the full 300.
    EXPECT_EQ(track->GetProperty(PROP_TrackEffects, back.data(), 4, &stored), S_OK);
    EXPECT_EQ(stored, 300u);
    EXPECT_EQ(back[4], 0xEE) << "at most the asked length is copied";
    // Without a size out, 400 bytes of room take all 300, and back[300] keeps its 0xEE.
    EXPECT_EQ(track->GetProperty(PROP_TrackEffects, back.data(), 400), S_OK);
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), back.begin()));
    EXPECT_EQ(back[300], 0xEE);
    float level = 1.0f;
    // PROP_TrackLevel was never set, so the call gives S_FALSE and level keeps 1.0.
    EXPECT_EQ(track->GetProperty(PROP_TrackLevel, &level, 4), S_FALSE);
    EXPECT_EQ(level, 1.0f);
}

TEST(EditingLibrary, ClonesAndCopiesAreIndependent) {
    test::CutbayFixture fixture;
    auto clip = SoundClip("/x", 1.0);
    std::int32_t code = 4;
    clip->SetProperty(PROP_ClipTransition, &code, 4);
    std::shared_ptr<ITimelineClip> twin;
    // The twin is a new object whose properties change apart from the original's.
    ASSERT_EQ(clip->Clone(twin), S_OK);
    ASSERT_NE(twin, clip);
    std::int32_t other = 9;
    twin->SetProperty(PROP_ClipTransition, &other, 4);
    std::int32_t read = 0;
    clip->GetProperty(PROP_ClipTransition, &read, 4);
    EXPECT_EQ(read, 4);
    // The sound itself is shared, not copied.
    EXPECT_EQ(query<IAudioClip>(twin)->GetBuffer(), query<IAudioClip>(clip)->GetBuffer());

    auto timeline = Make<ITimeline>(CLSID_EditTimeline);
    auto track = Make<ITimelineTrack>(CLSID_EditTrack);
    timeline->InsertTrack(0, track);
    std::uint64_t h = 0;
    track->InsertClip(0, clip, h);
    auto copy = Make<ITimeline>(CLSID_EditTimeline);
    // The copy is taken before the times and the name change below, so it keeps start 0 and an
    // empty name.
    ASSERT_EQ(timeline->CopyTo(copy), S_OK);
    track->SetClipTimes(h, 5, 6);
    track->SetName("geändert");
    std::shared_ptr<ITimelineTrack> copied;
    ASSERT_EQ(copy->GetTrack(0, copied), S_OK);
    REFERENCE_TIME start = -1, stop = -1;
    ASSERT_EQ(copied->GetClipTimes(h, start, stop), S_OK) << "handles stay in a copy";
    EXPECT_EQ(start, 0);
    std::string name;
    copied->GetName(name);
    EXPECT_EQ(name, "");
    int index = -1;
    EXPECT_EQ(copy->FindClipTrack(h, index), S_OK);
    EXPECT_EQ(index, 0);
    // An unknown handle is not an error; the call gives S_FALSE.
    EXPECT_EQ(copy->FindClipTrack(h + 1000, index), S_FALSE);
    // Clearing the original leaves the copy's track in place.
    timeline->Clear();
    int count = -1;
    timeline->GetTrackCount(count);
    EXPECT_EQ(count, 0);
    copy->GetTrackCount(count);
    EXPECT_EQ(count, 1);
}

TEST(EditingLibrary, ActionsHoldNotificationsUntilTheyEnd) {
    test::CutbayFixture fixture;
    auto timeline = Make<ITimeline>(CLSID_EditTimeline);
    auto listener = std::make_shared<Listener>();
    timeline->AddListener(listener);
    timeline->Notify(1, timeline.get());
    EXPECT_EQ(listener->codes, (std::vector<int>{1}));
    // Actions nest; notifications are held until the outer EndAction.
    timeline->BeginAction(-1, "Datei Importieren");
    timeline->BeginAction(-1, "innen");
    timeline->Notify(3, nullptr);
    timeline->Notify(300, nullptr);
    timeline->Notify(3, nullptr);
    timeline->EndAction();
    EXPECT_EQ(listener->codes.size(), 1u);
    timeline->EndAction();
    // Held codes arrive once each, in the order first seen: 3, 300, 3 becomes 3, 300.
    EXPECT_EQ(listener->codes, (std::vector<int>{1, 3, 300}));
    // Ending an action when none is open fails.
    EXPECT_LT(timeline->EndAction(), 0);
    listener.reset(); // a listener that is gone is not called
    EXPECT_EQ(timeline->Notify(3, nullptr), S_OK);
}

// A reader that takes every file with a fixed score, for the choice by score.
class ScoredFilter final : public IImportFilter {
public:
    // Probe accepts any path, so only the score decides whether this filter is chosen.
    explicit ScoredFilter(std::int16_t score) : score_(score) {}
    HRESULT Probe(const std::string&) override { return S_OK; }
    HRESULT GetScore(std::int16_t& score) const override {
        score = score_;
        return S_OK;
    }
    HRESULT Open(const std::string&, const std::shared_ptr<IAudioSink>&) override {
        ++opened;
        return E_FAIL; // the document then refuses the file
    }
    HRESULT GetInformation(std::u16string& entry, std::u16string& patterns) const override {
        entry = u"X (*.x)|*.x|";
        patterns = u"*.x";
        return S_OK;
    }
    // Shared by every instance, so the test resets it before each import it checks.
    static inline int opened = 0;

private:
    std::int16_t score_;
};

TEST(EditingLibrary, TheHighestScoringImportFilterReadsTheFile) {
    test::CutbayFixture fixture; // the FFmpeg filter, score 50
    // This guid, together with the settings entry under kImportFiltersKey below, makes the
    // document list a second filter beside the FFmpeg one.
    const Guid high = "{11111111-2222-3333-4444-555555555555}"_guid;
    ScopedClassOverride highFilter(
        ClassInfo{high, "hoch", Guid{}, 0,
                  [] { return std::shared_ptr<IUnknown>(std::make_shared<ScoredFilter>(60)); }});
    auto store = SettingsStore::hive(Hive::LocalMachine);
    store->setValue(QString::fromLatin1(kImportFiltersKey), QStringLiteral("Hoch"),
                    RegValue::string(QString::fromStdString(high.toString())));
    const QString tone = test::MakeMedia(QStringLiteral("ton.wav"));
    CVideoDoc doc;
    ScoredFilter::opened = 0;
    // A score of 60 beats 50, so this filter is opened; its Open fails, and the refusal leaves one
    // recorded message.
    EXPECT_FALSE(doc.ImportAudioClip(tone));
    EXPECT_EQ(ScoredFilter::opened, 1);
    EXPECT_EQ(fixture.messages.size(), 1);

    // At an equal score the one listed first wins.
    ScopedClassOverride equal(
        ClassInfo{high, "gleich", Guid{}, 0,
                  [] { return std::shared_ptr<IUnknown>(std::make_shared<ScoredFilter>(50)); }});
    // The second override uses the same guid and brings the score to 50, a tie with the FFmpeg
    // filter.
    ScoredFilter::opened = 0;
    // The FFmpeg filter reads the file, so the import succeeds and ScoredFilter is never opened.
    EXPECT_TRUE(doc.ImportAudioClip(tone));
    EXPECT_EQ(ScoredFilter::opened, 0);
}

TEST(EditingLibrary, AudioImportFileTypesFromTheFilters) {
    {
        // With no import filter listed, the first entry has an empty pattern list and only the
        // all-files entry follows it.
        test::CutbayFixture fixture(false);
        EXPECT_EQ(AudioImportFileTypes(),
                  QStringLiteral("Alle gängigen Dateien ()||Alle Dateien (*.*)|*.*|"));
    }
    // The first fixture is gone at the end of the block; this one lists the FFmpeg filter again,
    // and its patterns fill the first entry.
    test::CutbayFixture fixture;
    const QString list = AudioImportFileTypes();
    EXPECT_TRUE(list.startsWith(QStringLiteral("Alle gängigen Dateien (*.wav;*.mp3;")));
    // The pattern part of the first entry is the bare list.
    EXPECT_TRUE(list.contains(QStringLiteral(")|*.wav;*.mp3;")));
    EXPECT_TRUE(list.contains(QStringLiteral("|Audio-Dateien (*.wav;")));
    EXPECT_TRUE(list.endsWith(QStringLiteral("|Alle Dateien (*.*)|*.*|")));
    EXPECT_TRUE(list.contains(QStringLiteral("*.flac")));
    EXPECT_TRUE(list.contains(QStringLiteral("*.opus")));
}

} // namespace
} // namespace zevlo::cutbay
