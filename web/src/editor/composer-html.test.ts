import { cleanComposerHtml, htmlToPlainText, renameAttribute } from "./composer-html";

describe("style attributes carried past the page policy", () => {
  it.each([
    ['<p style="color:red">a</p>', '<p data-mail-style="color:red">a</p>'],
    ["<P STYLE='x'>a</P>", "<P data-mail-style='x'>a</P>"],
    ['<p title="style=1" style=x>style="y" in text</p>', '<p title="style=1" data-mail-style=x>style="y" in text</p>'],
    ['<img src="a.png" data-style="k"/>', '<img src="a.png" data-style="k"/>'],
  ])("renames only the attribute of %j", (html, out) => {
    expect(renameAttribute(html, "style", "data-mail-style")).toBe(out);
  });

  it("cleans styles to the kept declarations and hands them out as style attributes", () => {
    expect(cleanComposerHtml('<p style="color: red; position: fixed">Hi</p>')).toBe('<p style="color:red">Hi</p>');
    expect(cleanComposerHtml('<p style="color: red" data-mail-style="position: fixed">Hi</p>')).toBe('<p style="color:red">Hi</p>');
    expect(htmlToPlainText('<p style="color: red">Hi</p>')).toBe("Hi");
  });
});
