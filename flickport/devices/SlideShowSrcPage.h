#pragma once
// The slideshow source's page: the list of pictures with their durations
// (no check column: the show is always converted whole), the music file,
// and the preview. The dialogs for a slide's duration and for watching the
// show belong to it.

#include "flickport/devices/DevicePage.h"
#include "mediagraph/Interfaces.h"
#include "platform/Guid.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zevlo {

using namespace guid_literals;

class CExStatic;
class CFlatButton;
class CMediaListCtrl;
class CSlideShowSrcDev;
struct CSlideInfo;

// A slide's duration in whole seconds (1 .. 100 with the arrows; anything
// below 1 that is typed becomes 1).
class CSlidePropertiesDlg final : public CBaseDialog {
public:
    CSlidePropertiesDlg(CSlideInfo& slide, QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* numberBox() const { return box_; }
    QSpinBox* spin() const { return spin_; }

private:
    CSlideInfo* slide_;
    QLineEdit* box_;
    QSpinBox* spin_;
};

// Plays a graph into its picture area until Stopp is pressed; the graph
// stops when the dialog goes.
class CSlideShowDlg final : public CBaseDialog {
public:
    CSlideShowDlg(std::shared_ptr<IGraphBuilder> graph, QWidget* parent = nullptr);
    ~CSlideShowDlg() override;
    void done(int result) override;

    QWidget* videoArea() const { return area_; }
    QPushButton* stopButton() const { return stop_; }
    const std::shared_ptr<IGraphBuilder>& graph() const { return graph_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void stopGraph();

    std::shared_ptr<IGraphBuilder> graph_;
    QPushButton* stop_;
    QWidget* area_;
    bool started_ = false;
};

class CSlideShowSrcPage final : public CDevicePage {
public:
    static constexpr Guid kClassId = "{2F6C1B8E-4D3A-47E9-9B05-6E1A8C3D72F4}"_guid;

    explicit CSlideShowSrcPage(CSlideShowSrcDev& device, QWidget* parent = nullptr);

    int GetTemplateId() const override { return 386; }
    void SetBackground(CEraseHandler* handler) override;

    // The music path and one row per slide with its picture (64 x 48).
    void FillSlideList();
    // The commands of the page's buttons and of its list.
    void OnAddPicture();
    void OnMusic();
    void OnProperties();
    void OnDeleteSlides();
    void OnPreview();
    // The preview of the current list, ready to be shown; null when the
    // list is empty or its graph could not be built.
    std::unique_ptr<CSlideShowDlg> MakePreview();

    CMediaListCtrl* slideList() const { return list_; }
    QLineEdit* musicBox() const { return music_; }

    // Asks for a file (caption, Qt filter); tests answer for the user.
    static std::function<QString(QWidget*, const QString&, const QString&)>& FileChooser();
    // Shows a modal dialog; tests answer it.
    static std::function<int(QDialog&)>& DialogRunner();

protected:
    void showEvent(QShowEvent* e) override;

private:
    CSlideShowSrcDev* device_;
    CMediaListCtrl* list_;
    CExStatic* musicLabel_;
    CExStatic* listLabel_;
    CFlatButton* browse_;
    QPushButton* addPicture_;
    QLineEdit* music_;
    CFlatButton* preview_;
};

// A filter of the string tables ("Text|*.a;*.b|...||") as Qt's dialogs
// take it ("Text (*.a *.b);;...").
QString QtFileFilter(const QString& tableFilter);

} // namespace zevlo
