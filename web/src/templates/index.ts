// The reply templates settings page.

export { TemplatesPage } from "./templates-page";
export { TemplateEditor, type TemplateEditorProps } from "./template-editor";
export { TemplateDefaults, type TemplateDefaultsProps } from "./template-defaults";
export { isReplyTemplateKey, refreshReplyTemplates, templateErrorKey } from "./model";
