// The composer's signature tool and the preview of the placed signature under the editor.

import { Check, Signature } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { buildMailDocument, useFrameHeight, useResolvedPictures } from "@/message";
import { MAIL_FRAME_SANDBOX } from "@/message/html-view";
import { Button, cn, Input } from "@/ui";
import type { TextKey } from "@/i18n";
import { matchingChoices, type PlacedSignature, type SignatureChoice, type SignatureLevel } from "./signatures";
import { ToolPanel } from "./tool-panel";

const LEVEL_LABELS: Record<SignatureLevel, TextKey> = {
  user: "signatures.picker.user",
  team: "signatures.picker.team",
  mailbox: "signatures.picker.mailbox",
};

/** The label of a choice: the level's text for the level choice, else the signature's name. */
export function useSignatureLabel(): (choice: SignatureChoice) => string {
  const { t } = useTranslation();
  return (choice) => (choice.level ? t(LEVEL_LABELS[choice.level]) : choice.label);
}

export interface SignaturePickerProps {
  choices: readonly SignatureChoice[];
  /** The key of the placed (or open) signature; empty for none. */
  currentKey: string;
  /** A signature is placed below the editor. */
  placed: boolean;
  /** The signature is open for editing inside the text. */
  open: boolean;
  required: boolean;
  onChoose: (key: string) => void;
  onOpen?: () => void;
  onProtect?: () => void;
  onRemove?: () => void;
  disabled?: boolean;
}

export function SignaturePicker(props: SignaturePickerProps) {
  const { t } = useTranslation();
  if (props.choices.length === 0) return null;
  return (
    <ToolPanel label={t("signatures.pickerLabel")} icon={<Signature aria-hidden />} disabled={props.disabled}>
      {(close) => <SignaturePanel {...props} close={close} />}
    </ToolPanel>
  );
}

function SignaturePanel({ choices, currentKey, placed, open, required, onChoose, onOpen, onProtect, onRemove, close }: SignaturePickerProps & { close: () => void }) {
  const { t } = useTranslation();
  const labelOf = useSignatureLabel();
  const [search, setSearch] = useState("");
  const labelled = useMemo(() => choices.map((choice) => ({ choice, label: labelOf(choice) })), [choices, labelOf]);
  const shown = matchingChoices(labelled, search);
  const act = (run: (() => void) | undefined) => () => {
    run?.();
    close();
  };

  return (
    <>
      <Input type="search" aria-label={t("signatures.menu.search")} placeholder={t("signatures.menu.search")} value={search} autoFocus onChange={(event) => setSearch(event.target.value)} />
      {shown.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("signatures.nothingFound")}</p>
      ) : (
        <ul aria-label={t("signatures.pickerLabel")} className="grid max-h-56 gap-0.5 overflow-y-auto">
          {shown.map(({ choice, label }) => {
            const current = choice.key === currentKey;
            return (
              <li key={choice.key}>
                <button
                  type="button"
                  aria-current={current ? "true" : undefined}
                  data-signature-choice={choice.key}
                  className={cn("flex w-full items-center gap-2 rounded px-2 py-1 text-start text-sm hover:bg-muted focus-visible:outline-2 focus-visible:outline-ring", current && "font-medium")}
                  onClick={act(() => onChoose(choice.key))}
                >
                  <Check aria-hidden className={cn("size-4 shrink-0", !current && "invisible")} />
                  <span className="min-w-0 truncate">{label}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <div className="grid gap-1 border-t pt-2">
        {required ? (
          <p className="text-sm text-muted-foreground">{t("signatures.menu.required")}</p>
        ) : (
          <>
            {open ? (
              <Button type="button" variant="ghost" size="sm" className="justify-start" onClick={act(onProtect)}>
                {t("signatures.menu.protect")}
              </Button>
            ) : (
              <Button type="button" variant="ghost" size="sm" className="justify-start" disabled={!placed} onClick={act(onOpen)}>
                {t("signatures.menu.open")}
              </Button>
            )}
            <Button type="button" variant="ghost" size="sm" className="justify-start" disabled={!placed && !open} onClick={act(onRemove)}>
              {t("signatures.menu.remove")}
            </Button>
          </>
        )}
      </div>
    </>
  );
}

/** The folded height of a tall signature preview. */
export const SIGNATURE_FOLD_PX = 96;

/** The placed signature below the editor, in a mail frame; folded to 96 pixels when taller. */
export function SignaturePreview({ signature }: { signature: PlacedSignature }) {
  const { t } = useTranslation();
  const pictures = useResolvedPictures(signature.preview);
  const document = useMemo(() => (pictures.ready ? buildMailDocument(signature.preview, null, pictures.map) : ""), [pictures.ready, pictures.map, signature.preview]);
  const { ref, height } = useFrameHeight(document);
  const [unfolded, setUnfolded] = useState(false);
  const tall = height > SIGNATURE_FOLD_PX;
  const title = t("signatures.block", { name: signature.label });

  return (
    <section aria-label={title} data-signature-preview className="grid gap-1 rounded-md border border-dashed p-2">
      <span className="text-xs text-muted-foreground">{title}</span>
      {document !== "" && (
        <div className={cn("relative overflow-hidden", tall && !unfolded && "max-h-24")}>
          <iframe ref={ref} srcDoc={document} sandbox={MAIL_FRAME_SANDBOX} referrerPolicy="no-referrer" title={title} height={height} className="block w-full border-0 bg-white" />
          {tall && !unfolded && <div aria-hidden className="pointer-events-none absolute inset-x-0 bottom-0 h-8 bg-gradient-to-b from-transparent to-background" />}
        </div>
      )}
      {tall && (
        <Button type="button" variant="link" size="sm" className="justify-self-start px-0" aria-expanded={unfolded} onClick={() => setUnfolded((was) => !was)}>
          {t(unfolded ? "signatures.fold" : "signatures.unfold")}
        </Button>
      )}
    </section>
  );
}
