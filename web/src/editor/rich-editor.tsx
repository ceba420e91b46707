// The rich-text editor as the screens use it: its code loads on first use,
// with a spinner in its place meanwhile.

import { lazy, Suspense } from "react";
import { useTranslation } from "react-i18next";
import { Spinner } from "@/ui";
import type { RichEditorProps } from "./rich-editor-view";

const RichEditorView = lazy(() => import("./rich-editor-view"));

export function RichEditor(props: RichEditorProps) {
  return (
    <Suspense fallback={<EditorLoading />}>
      <RichEditorView {...props} />
    </Suspense>
  );
}

function EditorLoading() {
  const { t } = useTranslation();
  return (
    <div role="status" className="flex min-h-24 items-center justify-center gap-2 rounded-md border text-sm text-muted-foreground">
      <Spinner />
      {t("editor.loading")}
    </div>
  );
}
