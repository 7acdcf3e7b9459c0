#pragma once

#include <QListView>

// The file list of the batch tabs. Keys, drag-enter and drop only become signals: the view's own
// keyboard navigation and insertion of dropped data never run, so the tab alone decides.
class MyListView : public QListView
{
    Q_OBJECT

public:
    explicit MyListView(QWidget *parent = nullptr);

signals:
    void keyPressed(QKeyEvent *event);
    void dragEnter(QDragEnterEvent *event);
    void drop(QDropEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
