// The editor's extension list, plain or framed.

import type { Extensions } from "@tiptap/core";
import { TableKit } from "@tiptap/extension-table";
import { TextStyleKit } from "@tiptap/extension-text-style";
import StarterKit from "@tiptap/starter-kit";
import { FrameGuard, FramedDocument, ReplyBody, TemplateFooter, TemplateHeader } from "./framed";
import { ImageNode } from "./image-node";
import { SafeStyles } from "./safe-styles";

export function editorExtensions({ framed, pictures }: { framed: boolean; pictures: boolean }): Extensions {
  const list: Extensions = [
    StarterKit.configure({
      ...(framed ? { document: false as const } : {}),
      link: { openOnClick: false, autolink: false, linkOnPaste: false },
      trailingNode: false,
    }),
    TextStyleKit,
    TableKit.configure({ table: { resizable: false } }),
    ImageNode.configure({ pictures }),
    SafeStyles,
  ];
  if (framed) list.push(FramedDocument, TemplateHeader, ReplyBody, TemplateFooter, FrameGuard);
  return list;
}
