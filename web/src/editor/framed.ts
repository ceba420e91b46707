// The framed document of a reply: a fixed header, the answer and a fixed
// footer, each a region of its own. Regions are isolating and defining, so no
// edit merges across them, and a guard refuses every edit that would change
// the header or the footer; only a replacement of the whole value may.

import { Extension, Node } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";

import type { RegionName } from "./frame-value";

export { REGIONS, framedValue, splitFramedValue, type FrameParts, type RegionName } from "./frame-value";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    frameGuard: {
      /** Puts the caret at the start of the answer region and focuses the editor. */
      focusReplyStart: () => ReturnType;
    };
  }
}

/** Transactions that carry this meta may change the fixed regions (replacing the whole value). */
export const REPLACE_META = "corvaneReplaceValue";

export const FramedDocument = Node.create({
  name: "doc",
  topNode: true,
  content: "templateHeader replyBody templateFooter",
});

function regionNode(name: RegionName, fixed: boolean) {
  return Node.create({
    name,
    content: "block+",
    isolating: true,
    defining: true,
    parseHTML() {
      return [{ tag: `section[data-mail-region="${name}"]` }];
    },
    renderHTML() {
      return ["section", { "data-mail-region": name }, 0];
    },
    addNodeView() {
      return () => {
        const dom = document.createElement("section");
        dom.setAttribute("data-mail-region", name);
        dom.className = fixed ? "mail-region mail-region-fixed" : "mail-region";
        if (fixed) dom.contentEditable = "false";
        return { dom, contentDOM: dom };
      };
    },
  });
}

export const TemplateHeader = regionNode("templateHeader", true);
export const ReplyBody = regionNode("replyBody", false);
export const TemplateFooter = regionNode("templateFooter", true);

/** Whether the transaction leaves header and footer as they were. */
export function keepsFixedRegions(before: PmNode, after: PmNode): boolean {
  if (after.childCount !== 3 || before.childCount !== 3) return false;
  return before.child(0).eq(after.child(0)) && before.child(2).eq(after.child(2));
}

/** The position range of the answer region's content. */
export function replyRange(doc: PmNode): { from: number; to: number } {
  const start = doc.child(0).nodeSize;
  return { from: start + 1, to: start + doc.child(1).nodeSize - 1 };
}

/** A selection at the start of the answer region. */
export function replyStartSelection(state: EditorState): TextSelection {
  const { from } = replyRange(state.doc);
  return TextSelection.near(state.doc.resolve(from), 1) as TextSelection;
}

function selectReply(state: EditorState, dispatch: ((tr: Transaction) => void) | undefined): boolean {
  const { from, to } = replyRange(state.doc);
  if (dispatch) dispatch(state.tr.setSelection(TextSelection.between(state.doc.resolve(from), state.doc.resolve(to))));
  return true;
}

/** Guards the fixed regions and keeps select-all inside the answer. */
export const FrameGuard = Extension.create({
  name: "frameGuard",
  addCommands() {
    return {
      focusReplyStart:
        () =>
        ({ state, tr, dispatch, view }) => {
          if (dispatch) {
            tr.setSelection(replyStartSelection(state));
            view.focus();
          }
          return true;
        },
    };
  },
  addKeyboardShortcuts() {
    return {
      "Mod-a": ({ editor }) => selectReply(editor.state, editor.view.dispatch),
    };
  },
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("frameGuard"),
        filterTransaction: (tr, state) => !tr.docChanged || tr.getMeta(REPLACE_META) === true || keepsFixedRegions(state.doc, tr.doc),
        // A selection that covers the whole document (the browser's own select-all) is narrowed to the answer.
        appendTransaction: (_trs, _old, state) => {
          const { from, to } = state.selection;
          const range = replyRange(state.doc);
          if (from >= range.from - 1 && to <= range.to + 1) return null;
          if (state.selection.empty) return state.tr.setSelection(replyStartSelection(state));
          const start = Math.min(Math.max(from, range.from), range.to);
          const end = Math.max(Math.min(to, range.to), range.from);
          return state.tr.setSelection(TextSelection.between(state.doc.resolve(start), state.doc.resolve(end)));
        },
      }),
    ];
  },
});

