import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { encode } from "uqr";
import { cn } from "@/ui";

/** The outline of every dark module as 1 x 1 squares, and the symbol's size with its border. */
export function qrPath(text: string): { size: number; d: string } {
  const { size, data } = encode(text, { ecc: "M", border: 2 });
  let d = "";
  data.forEach((row, y) =>
    row.forEach((dark, x) => {
      if (dark) d += `M${x} ${y}h1v1h-1z`;
    }),
  );
  return { size, d };
}

/**
 * The QR code of a text as inline SVG (the desktop's page policy admits no
 * data: images), drawn on a white rounded square.
 */
export function QrCode({ text, className }: { text: string; className?: string }) {
  const { t } = useTranslation();
  const { size, d } = useMemo(() => qrPath(text), [text]);
  return (
    <div className={cn("inline-flex rounded-xl bg-white p-2 shadow-xs ring-1 ring-border", className)}>
      <svg
        role="img"
        aria-label={t("auth.setup.qrLabel")}
        viewBox={`0 0 ${size} ${size}`}
        shapeRendering="crispEdges"
        className="size-44"
        xmlns="http://www.w3.org/2000/svg"
      >
        <path d={d} fill="black" />
      </svg>
    </div>
  );
}
