#pragma once

/** Keeps Xlib from exiting the process on an asynchronous error, as a standalone app would. */
void installXErrorHandler();
