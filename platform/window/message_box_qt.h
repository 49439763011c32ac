// The window layer's message box: a Qt message box with the labels and icons
// of the framework's boxes, installed as the default box
// (platform/kernel/message_box.h) with the application object as the owner
// of the framework's own boxes.
#pragma once

// Called by PrepareQtApplication.
void InstallQtMessageBox();
