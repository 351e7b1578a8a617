#pragma once

class QWidget;

// On, the top-level window stays above every other window, a full-screen slide
// show that has the keyboard included, and never takes the keyboard itself: a
// click on its buttons leaves the keys with the program that has them, so that a
// presenter remote goes on turning the slides. The window can still be dragged.
// Off, the window is as it was before: the same flags, the same place, and it
// takes the keyboard as usual. Either way it stays where it is on the screen, and
// shown or hidden as it was.
void setStayOnTop(QWidget* window, bool on);
