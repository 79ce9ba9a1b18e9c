// The file names of the installed readers and writers: what they were given
// is what they answer, an empty name is refused (but by the raw stream
// writer, which then discards), and none is answered before one was taken.

#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "mediagraph/filters/MediaWriters.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zevlo;

// Each writer starts with no name. It then takes a path with a space and a non-ASCII character
// unchanged. Given an empty name, it refuses it and keeps the old one, except the raw stream
// writer, which takes it and then reports having no name.
TEST(FileNames, WritersKeepTheNameTheyWereGiven) {
    RegisterInstalledFilters();
    struct Case {
        const char* name;
        Guid clsid;
        bool emptyTaken;
    };
    const Case cases[] = {
        {"file writer", CLSID_FileWriter, false},
        {"ASF writer", CLSID_WMAsfWriter, false},
        {"WAV writer", CLSID_WavWriter, false},
        {"MP3 writer", CLSID_MP3Writer, false},
        {"raw stream writer", CLSID_RawStreamWriter, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterPtr filter;
        ASSERT_EQ(CoCreateInstance(c.clsid, filter), S_OK);
        auto sink = query<IFileSinkFilter>(filter);
        ASSERT_TRUE(sink);
        std::string path = "left alone";
        // The out string is cleared even when there is no name yet.
        EXPECT_EQ(sink->GetCurFile(path), E_FAIL);
        EXPECT_EQ(path, "");
        EXPECT_EQ(sink->SetFileName("/tmp/a b/ä.out", nullptr), S_OK);
        EXPECT_EQ(sink->GetCurFile(path), S_OK);
        EXPECT_EQ(path, "/tmp/a b/ä.out");
        EXPECT_EQ(sink->SetFileName("", nullptr), c.emptyTaken ? S_OK : E_INVALIDARG);
        EXPECT_EQ(sink->GetCurFile(path), c.emptyTaken ? E_FAIL : S_OK);
        EXPECT_EQ(path, c.emptyTaken ? "" : "/tmp/a b/ä.out");
    }
}

// An empty name is refused, and a missing file fails to load without setting a name. Only a load
// that succeeds makes GetCurFile answer.
TEST(FileNames, TheReaderAnswersTheFileItOpenedOnly) {
    RegisterInstalledFilters();
    const QString file = test::TestHome() + "/bytes.bin";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
    }
    FilterPtr filter;
    ASSERT_EQ(CoCreateInstance(CLSID_AsyncReader, filter), S_OK);
    auto source = query<IFileSourceFilter>(filter);
    ASSERT_TRUE(source);
    std::string path;
    EXPECT_EQ(source->GetCurFile(path), E_FAIL);
    EXPECT_EQ(source->Load("", nullptr), E_INVALIDARG);
    EXPECT_TRUE(FAILED(source->Load((file + ".missing").toStdString(), nullptr)));
    // The failed load of the missing file left no name behind.
    EXPECT_EQ(source->GetCurFile(path), E_FAIL);
    EXPECT_EQ(source->Load(file.toStdString(), nullptr), S_OK);
    EXPECT_EQ(source->GetCurFile(path), S_OK);
    EXPECT_EQ(path, file.toStdString());
}
