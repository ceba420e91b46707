// The rich-text editor itself; loaded on first use (see rich-editor.tsx).

import { EditorContent, useEditor, useEditorState, type Editor } from "@tiptap/react";
import { Bold, Italic, List, Underline } from "lucide-react";
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/ui";
import "./editor.css";
import { imagesToEditorForm, prepareForEditor } from "./composer-html";
import type { Node as ModelNode } from "@tiptap/pm/model";
import { editorExtensions } from "./extensions";
import { editorValue, focusReplyStart } from "./editor-commands";
import { REPLACE_META } from "./framed";
import { imageSources } from "./image-node";
import { pictureCache } from "./shared-pictures";

export interface RichEditorProps {
  value: string;
  onChange: (html: string) => void;
  label: string;
  disabled?: boolean;
  /** A reply's framed document: fixed header, the answer, fixed footer. */
  framed?: boolean;
  autoFocus?: boolean;
  /** The editor instance, once made (to insert content at the selection). */
  onReady?: (editor: Editor) => void;
  /** Show linked images through the server's picture addresses. */
  pictures?: boolean;
  className?: string;
}

/** Whether the editor has its view in the page (it mounts once its element is in the document). */
function isMounted(editor: Editor): boolean {
  if (editor.isDestroyed) return false;
  try {
    return Boolean(editor.view.dom);
  } catch {
    return false;
  }
}

function lookUpPictures(editor: Editor, pictures: boolean): void {
  if (pictures && !editor.isDestroyed) void pictureCache.request(imageSources(editor.state.doc));
}

/** The value parsed as the editor's document without setting a style attribute in the page. */
function parsedValue(editor: Editor, value: string): ModelNode | string {
  const storage = (editor.storage as unknown as Record<string, { parse?: ((html: string) => ModelNode) | null } | undefined>).safeStyles;
  return storage?.parse ? storage.parse(value) : imagesToEditorForm(value);
}

export default function RichEditorView(props: RichEditorProps) {
  // The schema differs with these two; another value of either makes a new editor.
  return <EditorOf key={`${props.framed ? "framed" : "flat"}:${props.pictures ? "pictures" : "plain"}`} {...props} />;
}

function EditorOf({ value, onChange, label, disabled = false, framed = false, autoFocus = false, onReady, pictures = false, className }: RichEditorProps) {
  const { t } = useTranslation();
  const lastEmitted = useRef<string | null>(null);
  // The value the content was last made from or handed back: the editor is created from the first one.
  const seenValue = useRef(value);
  // Set once the view exists: the effects below act on a mounted editor only.
  const [mounted, setMounted] = useState(false);
  const latest = useRef({ onChange, onReady, pictures, framed, autoFocus });
  useEffect(() => {
    latest.current = { onChange, onReady, pictures, framed, autoFocus };
  });

  const editor = useEditor({
    extensions: editorExtensions({ framed, pictures }),
    // Parsed by the safe-styles extension before the editor is made (see safe-styles.ts).
    content: value,
    editable: !disabled,
    injectCSS: false,
    editorProps: {
      attributes: { role: "textbox", "aria-label": label, "aria-multiline": "true", class: "mail-editor" },
      transformPastedHTML: (html) => prepareForEditor(html),
    },
    onCreate: ({ editor: made }) => {
      setMounted(true);
      lastEmitted.current = editorValue(made);
      lookUpPictures(made, latest.current.pictures);
      latest.current.onReady?.(made);
      if (latest.current.autoFocus) {
        if (latest.current.framed) focusReplyStart(made);
        else made.commands.focus("end");
      }
    },
    onUpdate: ({ editor: changed }) => {
      const html = editorValue(changed);
      lastEmitted.current = html;
      lookUpPictures(changed, latest.current.pictures);
      latest.current.onChange(html);
    },
  });

  // A value from outside that is not the one just emitted replaces the content, without a change.
  // Only a value not yet seen counts: an effect that runs late, after the editor has already
  // emitted newer content, must not put the older value back.
  useEffect(() => {
    if (!mounted || !isMounted(editor) || value === seenValue.current) return;
    seenValue.current = value;
    if (value === lastEmitted.current) return;
    if (editorValue(editor) === value) {
      lastEmitted.current = value;
      return;
    }
    editor
      .chain()
      .command(({ tr }) => {
        tr.setMeta(REPLACE_META, true);
        tr.setMeta("addToHistory", false);
        return true;
      })
      .setContent(parsedValue(editor, value), { emitUpdate: false })
      .run();
    lastEmitted.current = value;
    lookUpPictures(editor, pictures);
  }, [editor, value, pictures, mounted]);

  useEffect(() => {
    if (mounted && isMounted(editor)) editor.setEditable(!disabled, false);
  }, [editor, disabled, mounted]);

  useEffect(() => {
    if (mounted && isMounted(editor)) editor.view.dom.setAttribute("aria-label", label);
  }, [editor, label, mounted]);

  const active = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      bold: e.isActive("bold"),
      italic: e.isActive("italic"),
      underline: e.isActive("underline"),
      bulletList: e.isActive("bulletList"),
      ready: isMounted(e) && e.isEditable,
    }),
  });
  const off = disabled || !active.ready;
  const keepFocus = (event: MouseEvent) => event.preventDefault();
  const buttons = [
    { key: "bold", label: t("editor.bold"), Icon: Bold, on: active.bold, run: () => editor.chain().focus().toggleBold().run() },
    { key: "italic", label: t("editor.italic"), Icon: Italic, on: active.italic, run: () => editor.chain().focus().toggleItalic().run() },
    { key: "underline", label: t("editor.underline"), Icon: Underline, on: active.underline, run: () => editor.chain().focus().toggleUnderline().run() },
    { key: "bulletList", label: t("editor.bulletList"), Icon: List, on: active.bulletList, run: () => editor.chain().focus().toggleBulletList().run() },
  ];

  return (
    <div className={cn("mail-editor-frame rounded-md border bg-background", className)} data-framed={framed ? "" : undefined}>
      <div role="toolbar" aria-label={t("editor.formatting")} className="flex gap-1 border-b p-1">
        {buttons.map(({ key, label: name, Icon, on, run }) => (
          <button
            key={key}
            type="button"
            aria-label={name}
            title={name}
            aria-pressed={on}
            disabled={off}
            onMouseDown={keepFocus}
            onClick={run}
            className={cn(
              "inline-flex size-7 items-center justify-center rounded text-sm hover:bg-muted focus-visible:outline-2 focus-visible:outline-ring disabled:opacity-50",
              on && "bg-muted",
            )}
          >
            <Icon aria-hidden className="size-4" />
          </button>
        ))}
      </div>
      <EditorContent editor={editor} className="mail-editor-content px-3 py-2" />
    </div>
  );
}
