#pragma once

#include <QListView>

// The file list of the batch tabs. Every key first becomes the keyPressed signal, so the tab can
// act on Delete and Enter; Delete is the tab's alone, every other key then reaches the view for
// its navigation and selection. Drag-enter and drop only become signals: the view never inserts
// dropped data itself, so the tab alone decides what is listed.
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
