/*
 * Turns a stream's returns and its failure into thread messages, picking the input or output
 * message by the target's direction.
 */
#include "platform/sound/wave_stream.h"

#include "platform/kernel/message_queue.h"
#include "platform/sound/wave_header.h"

bool WaveMessageTarget::Returned(WAVEHDR* header, DWORD bytesRecorded) const {
  const bool input = m_direction == WaveDirection::kIn;
  // A null header is still posted, as lParam 0; otherwise it is finished first, since the receiver
  // may reuse it at once.
  if (header) {
    if (input) header->dwBytesRecorded = bytesRecorded;
    MarkHeaderDone(header);
  }
  return PostThreadMessage(m_threadId, input ? MM_WIM_DATA : MM_WOM_DONE, m_handle,
                           reinterpret_cast<LPARAM>(header)) != FALSE;
}

bool WaveMessageTarget::Failed(MMRESULT error) const {
  const bool input = m_direction == WaveDirection::kIn;
  return PostThreadMessage(m_threadId, input ? MM_WIM_FAILED : MM_WOM_FAILED, m_handle,
                           static_cast<LPARAM>(error)) != FALSE;
}
