// What a screen does with an editor instance it got from `onReady`, without
// loading the editor's code itself.

import type { Slice } from "@tiptap/pm/model";
import type { Editor } from "@tiptap/react";
import { placeholdersToImages, prepareForEditor } from "./composer-html";

/** The editor's value: its document as HTML, images as images again. */
export function editorValue(editor: Editor): string {
  // Serialised away from the page, so no style attribute is set under its policy (see safe-styles.ts).
  const storage = (editor.storage as unknown as Record<string, { html?: (() => string) | null } | undefined>).safeStyles;
  return storage?.html ? storage.html() : placeholdersToImages(editor.getHTML());
}

/** Focuses the editor; a framed one with the caret at the start of its answer region. */
export function focusReplyStart(editor: Editor): void {
  if (editor.isDestroyed) return;
  const commands = editor.commands as unknown as { focusReplyStart?: () => boolean };
  if (commands.focusReplyStart) commands.focusReplyStart();
  else editor.commands.focus("start");
}

/** Inserts composer HTML at the selection (cleaned, images in the editor's form). */
export function insertHtmlAtSelection(editor: Editor, html: string): void {
  if (editor.isDestroyed) return;
  const storage = (editor.storage as unknown as Record<string, { insertable?: ((html: string) => Slice) | null } | undefined>).safeStyles;
  const insertable = storage?.insertable;
  if (!insertable) {
    editor.chain().focus().insertContent(prepareForEditor(html)).run();
    return;
  }
  editor
    .chain()
    .focus()
    .command(({ tr }) => {
      tr.replaceSelection(insertable(html));
      return true;
    })
    .run();
}
