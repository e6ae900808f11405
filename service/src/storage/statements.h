#pragma once
// The statements every engine prepares once per connection, each in its own SQL dialect.

namespace notes {

enum StatementId {
  insert_account,
  select_account,
  insert_token,
  delete_expired_tokens,
  select_token,
  select_notes,
  insert_note,
  update_note_row,
  delete_note_row,
  statement_count,
};

}  // namespace notes
